// The website forms' in-page checks at their edges: one table per rule,
// read top to bottom.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('../helpers/load-page');

let checks;
test.before(async () => {
  const page = await loadPage({
    url: 'http://localhost:8001/pages/contact-forms.html',
    body: '',
    scripts: ['assets/js/forms/form-checks.js'],
  });
  checks = page.window.KavelFormChecks;
});

const VALID = {
  investor: { name: '王工', phone: '13800138000', email: 'wang@example.com', investmentAmount: '50' },
  applicant: {
    name: '李娜',
    phone: '15912345678',
    email: 'li@example.com',
    position: 'prompt-engineer',
    aiTools: 'claude',
    introduction: '做过配电巡检助手',
  },
  university: {
    schoolName: '江南大学',
    department: '电气学院',
    contactName: '赵老师',
    position: '副院长',
    phone: '18600001111',
    email: 'zhao@edu.example',
    cooperationType: 'research',
    cooperationIntent: '共建实验室',
  },
  openDay: {
    schoolName: '江南职校',
    contactName: '钱老师',
    position: '主任',
    phone: '17700002222',
    email: 'qian@school.example',
    visitType: 'open-day',
    participantCount: '30',
    learningObjectives: '了解 SCADA',
  },
};

test('every card passes with its required fields filled', () => {
  for (const [type, values] of Object.entries(VALID)) assert.equal(checks.checkCard(type, values, false), null, type);
});

// [card, change, Chinese message, English message]
const CARD_CASES = [
  ['investor', { name: '  ' }, '请填写姓名', 'Please fill in Name'],
  ['investor', { phone: '' }, '请填写联系电话', 'Please fill in Phone'],
  ['applicant', { aiTools: '' }, '请填写擅长的AI工具', 'Please fill in AI tools'],
  ['applicant', { introduction: '\n ' }, '请填写AI工具使用心得与作品介绍', 'Please fill in AI experience and work'],
  ['university', { position: '' }, '请填写应聘职位', 'Please fill in Position'],
  ['openDay', { schoolName: '', participantCount: '' }, '请填写学校名称', 'Please fill in School name'],
  [
    'investor',
    { phone: '12800138000' },
    '请输入正确的手机号码（11位数字，以1开头）',
    'Please enter a valid phone number (11 digits, starting with 1).',
  ],
  ['investor', { phone: '1380013800' }, '请输入正确的手机号码（11位数字，以1开头）', null],
  ['investor', { phone: '138001380001' }, '请输入正确的手机号码（11位数字，以1开头）', null],
  ['investor', { phone: '1380013800a' }, '请输入正确的手机号码（11位数字，以1开头）', null],
  ['investor', { email: 'wang@example' }, '请输入正确的邮箱地址', 'Please enter a valid email address.'],
  ['investor', { email: 'wang example.com' }, '请输入正确的邮箱地址', null],
  ['investor', { investmentAmount: '' }, '请选择投资金额', null],
  ['investor', { investmentAmount: 'custom', customAmount: '' }, '请输入自定义金额', null],
  ['investor', { investmentAmount: 'custom', customAmount: '0' }, '请输入有效的金额（大于0的数字）', null],
  ['investor', { investmentAmount: 'custom', customAmount: '-5' }, '请输入有效的金额（大于0的数字）', null],
  ['investor', { investmentAmount: 'custom', customAmount: 'abc' }, '请输入有效的金额（大于0的数字）', null],
  ['investor', { investmentAmount: 'custom', customAmount: '0.5' }, null, null],
  ['openDay', { participantCount: '0' }, '参与人数应在1-200人之间', '参与人数应在1-200人之间'],
  ['openDay', { participantCount: '201' }, '参与人数应在1-200人之间', '参与人数应在1-200人之间'],
  ['openDay', { participantCount: '200' }, null, null],
  ['openDay', { participantCount: '1' }, null, null],
];

for (const [type, change, chinese, english] of CARD_CASES) {
  test(`${type} card with ${JSON.stringify(change)}`, () => {
    const values = { ...VALID[type], ...change };
    assert.equal(checks.checkCard(type, values, false), chinese);
    if (english !== null) assert.equal(checks.checkCard(type, values, true), english);
  });
}

const MIB = 1024 * 1024;
const TYPE_MESSAGE = '请上传PDF或图片格式的文件（支持PDF、PNG、JPG格式）';
const WORD_MESSAGE = '请上传PDF、Word或图片格式的文件';
// [card, file, message]
const FILE_CASES = [
  ['applicant', { name: 'cv.pdf', type: 'application/pdf', size: 1000 }, null],
  ['applicant', { name: 'CV.JPEG', type: '', size: 1000 }, null],
  ['applicant', { name: 'scan', type: 'image/png', size: 1000 }, null],
  [
    'applicant',
    { name: 'cv.docx', type: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document', size: 1000 },
    TYPE_MESSAGE,
  ],
  ['applicant', { name: 'cv.pdf.exe', type: 'application/x-msdownload', size: 1000 }, TYPE_MESSAGE],
  ['university', { name: 'plan.docx', type: '', size: 1000 }, null],
  ['university', { name: 'plan.doc', type: 'application/msword', size: 1000 }, null],
  ['university', { name: 'plan.zip', type: 'application/zip', size: 1000 }, WORD_MESSAGE],
  ['applicant', { name: 'cv.pdf', type: 'application/pdf', size: 10 * MIB }, null],
  ['applicant', { name: 'cv.pdf', type: 'application/pdf', size: 10 * MIB + 1 }, '文件大小不能超过10MB'],
  ['university', { name: 'plan.pdf', type: 'application/pdf', size: 10 * MIB + 1 }, '文件大小不能超过10MB'],
];

for (const [type, file, message] of FILE_CASES) {
  test(`${type} upload ${file.name} of ${file.size} bytes`, () => {
    assert.equal(checks.checkFile(type, file), message);
  });
}

const SERVICE_VALID = {
  reserveForm: { name: '孙工', phone: '13900001111', area: '630', breed: '', address: '江南市示例路 1 号', desc: '' },
  trialForm: { name: '孙工', phone: '13900001111', area: '3', breed: '冷库', address: '江南市示例路 1 号', desc: '' },
  joinForm: { name: '孙工', phone: '13900001111', role: 'college', org: '江南大学', address: '江南市', demand: '' },
};

// [form, change, Chinese message, English message]
const SERVICE_CASES = [
  ['reserveForm', {}, null, null],
  ['reserveForm', { name: '' }, '请填写联系人姓名！', 'Please enter your name.'],
  ['reserveForm', { phone: '' }, '请填写联系电话！', 'Please enter your phone number.'],
  ['reserveForm', { phone: '12900001111' }, '请输入正确的11位手机号！', null],
  ['reserveForm', { phone: '+44 20 7946 0000' }, '请输入正确的11位手机号！', null],
  ['reserveForm', { area: '' }, '请填写有效的变压器容量（kVA）！', 'Please enter a valid transformer capacity (kVA).'],
  ['reserveForm', { area: '0' }, '请填写有效的变压器容量（kVA）！', 'Please enter a valid transformer capacity (kVA).'],
  [
    'reserveForm',
    { area: '0.9' },
    '请填写有效的变压器容量（kVA）！',
    'Please enter a valid transformer capacity (kVA).',
  ],
  ['reserveForm', { area: '1' }, null, null],
  ['reserveForm', { address: '' }, '请填写站点详细地址！', 'Please enter the site address.'],
  ['trialForm', {}, null, null],
  ['trialForm', { area: '0' }, '请填写有效的监控站点数量！', 'Please enter a valid number of monitoring sites.'],
  ['trialForm', { breed: '' }, '请填写主要负荷类型！', 'Please enter main load type.'],
  ['trialForm', { address: '' }, '请填写站点详细地址！', 'Please enter site address.'],
  ['joinForm', {}, null, null],
  ['joinForm', { role: '' }, '请选择入驻角色！', 'Please select your role.'],
  ['joinForm', { org: '' }, '请填写单位/机构名称！', 'Please enter your organization.'],
  ['joinForm', { address: '' }, '请填写所在地区！', 'Please enter your location.'],
];

for (const [form, change, chinese, english] of SERVICE_CASES) {
  test(`${form} with ${JSON.stringify(change)}`, () => {
    const values = { ...SERVICE_VALID[form], ...change };
    assert.equal(checks.checkServiceForm(form, values, false), chinese, 'Chinese page');
    assert.equal(checks.checkServiceForm(form, values, true), english, 'English page');
  });
}
