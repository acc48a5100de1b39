// E-mail delivery of the website forms: the configuration check, the
// parameters and message body built for each form, and how send() ends.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('../helpers/load-page');

const CONFIG = {
  publicKey: 'pk_live',
  serviceId: 'svc_forms',
  recipientEmail: 'forms@kavel.example',
  templates: {
    investor: 'tpl_inv',
    applicant: 'tpl_app',
    university: 'tpl_uni',
    openDay: 'tpl_day',
    waterReserve: 'tpl_res',
    monitorTrial: 'tpl_mon',
    platformJoin: 'YOUR_PLATFORM_TEMPLATE',
  },
};
const WHEN = new Date(2026, 6, 8, 9, 5, 3);
const TIME = '2026/07/08 09:05:03';

async function senderPage({ config = CONFIG, emailjs = 'fake', answer = { status: 200, text: 'OK' } } = {}) {
  const calls = [];
  const globals = {};
  if (config) globals.EMAIL_CONFIG = structuredClone(config);
  if (emailjs === 'fake') {
    globals.emailjs = {
      init: (options) => calls.push(['init', options]),
      send: (...args) => {
        calls.push(['send', ...args]);
        return typeof answer === 'function' ? answer() : Promise.resolve(answer);
      },
    };
  }
  const page = await loadPage({
    url: 'http://localhost:8001/pages/contact-forms.html',
    body: '',
    scripts: ['assets/js/forms/email-sender.js'],
    globals,
  });
  return { page, sender: page.window.EmailSender, calls };
}

test('the configuration check names each missing piece', async () => {
  const cases = [
    [CONFIG, true, []],
    [null, false, ['EmailJS 配置未找到，请检查 config/email-config.js']],
    [{ ...CONFIG, publicKey: 'YOUR_PUBLIC_KEY_HERE' }, false, ['EmailJS Public Key 未配置']],
    [{ ...CONFIG, serviceId: '' }, false, ['EmailJS Service ID 未配置']],
    [{ ...CONFIG, templates: { investor: 'YOUR_INVESTOR_TEMPLATE_ID_HERE' } }, false, ['EmailJS Template ID 未配置']],
    [{ ...CONFIG, templates: { investor: 'tpl_YOUR_x' } }, false, ['EmailJS Template ID 未配置']],
    [
      { templates: {} },
      false,
      ['EmailJS Public Key 未配置', 'EmailJS Service ID 未配置', 'EmailJS Template ID 未配置'],
    ],
  ];
  for (const [config, complete, errors] of cases) {
    const { page, sender } = await senderPage({ config });
    assert.equal(sender.checkConfig(), complete, JSON.stringify(config));
    assert.deepEqual(page.messages('error'), errors);
  }
});

test('init needs the library and a complete configuration; an API origin goes to the library', async () => {
  const missing = await senderPage({ emailjs: null });
  assert.equal(missing.sender.init(), false);
  assert.deepEqual(missing.page.messages('error'), ['EmailJS 未加载，请确保已引入 EmailJS 库']);

  const plain = await senderPage();
  assert.equal(plain.sender.init(), true);
  assert.deepEqual(plain.calls, [['init', 'pk_live']]);

  const local = await senderPage({ config: { ...CONFIG, apiOrigin: 'http://127.0.0.1:9' } });
  local.sender.init();
  assert.deepEqual(JSON.parse(JSON.stringify(local.calls[0])), [
    'init',
    { publicKey: 'pk_live', origin: 'http://127.0.0.1:9' },
  ]);
});

// [type, fields, subject name, message body]
const BODIES = [
  [
    'investor',
    {
      name: '王工',
      company: '',
      phone: '13800138000',
      email: 'wang@example.com',
      investmentAmount: 'custom',
      customAmount: '80',
      notes: '',
    },
    '投资人信息登记',
    [
      '【投资人信息登记】',
      '姓名：王工',
      '公司名称：未填写',
      '联系电话：13800138000',
      '电子邮箱：wang@example.com',
      '投资金额：custom',
      '自定义金额：80',
      '想法/备注：未填写',
      '',
      '提交时间：' + TIME,
    ],
  ],
  [
    'investor',
    { name: '王工', phone: '13800138000', email: 'wang@example.com', investmentAmount: '50', customAmount: '80' },
    '投资人信息登记',
    [
      '【投资人信息登记】',
      '姓名：王工',
      '公司名称：未填写',
      '联系电话：13800138000',
      '电子邮箱：wang@example.com',
      '投资金额：50',
      '想法/备注：未填写',
      '',
      '提交时间：' + TIME,
    ],
  ],
  [
    'applicant',
    {
      name: '李娜',
      phone: '15912345678',
      email: 'li@example.com',
      position: 'prompt-engineer',
      aiTools: 'claude',
      expectedSalary: '',
      introduction: '配电巡检助手',
    },
    '应聘者申请',
    [
      '【应聘者申请】',
      '姓名：李娜',
      '联系电话：15912345678',
      '电子邮箱：li@example.com',
      '应聘职位：prompt-engineer',
      '擅长的AI工具：claude',
      '期望薪资：未填写',
      'AI工具使用心得与作品介绍：',
      '配电巡检助手',
      '',
      '未上传简历',
      '',
      '提交时间：' + TIME,
    ],
  ],
  [
    'university',
    {
      schoolName: '江南大学',
      department: '电气学院',
      contactName: '赵老师',
      position: '副院长',
      phone: '18600001111',
      email: 'z@edu.example',
      cooperationType: 'research',
      cooperationIntent: '共建',
      studentCount: '',
      proposal: 'plan.docx',
    },
    '校企合作申请',
    [
      '【校企合作申请】',
      '学校名称：江南大学',
      '学院/系部：电气学院',
      '联系人姓名：赵老师',
      '联系人职务：副院长',
      '联系电话：18600001111',
      '电子邮箱：z@edu.example',
      '合作类型：research',
      '合作意向描述：',
      '共建',
      '预计参与学生人数：未填写',
      '合作意向书：已上传文件（plan.docx）',
      '',
      '提交时间：' + TIME,
    ],
  ],
  [
    'openDay',
    {
      schoolName: '江南职校',
      major: '',
      contactName: '钱老师',
      position: '主任',
      phone: '17700002222',
      email: 'q@school.example',
      visitType: 'ai-demo',
      participantCount: '30',
      preferredDate: '2026-09-01',
      duration: '3',
      learningObjectives: '了解 SCADA',
      specialRequirements: '',
    },
    '开放日参观申请',
    [
      '【开放日参观申请】',
      '学校/机构名称：江南职校',
      '专业方向：未填写',
      '联系人姓名：钱老师',
      '联系人职务：主任',
      '联系电话：17700002222',
      '电子邮箱：q@school.example',
      '参观活动类型：ai-demo',
      '预计参与人数：30',
      '期望参观时间：2026-09-01',
      '活动时长：3小时',
      '学习目标与需求：',
      '了解 SCADA',
      '特殊要求或备注：',
      '无',
      '',
      '提交时间：' + TIME,
    ],
  ],
  [
    'waterReserve',
    { name: '孙工', phone: '13900001111', area: '630', breed: '', address: '示例路 1 号', desc: '' },
    '配电巡检预约',
    [
      '【配电巡检预约 - 1000元/站】',
      '联系人姓名：孙工',
      '联系电话：13900001111',
      '变压器容量（kVA）：630',
      '主要负荷类型：未填写',
      '站点详细地址：示例路 1 号',
      '电能质量现状：',
      '无',
      '',
      '提交时间：' + TIME,
    ],
  ],
  [
    'monitorTrial',
    { name: '孙工', phone: '13900001111', area: '3', breed: '冷库', address: '示例路 1 号', desc: '夜间跳闸' },
    '7×24监控试用申请',
    [
      '【7×24 配电网监控 - 7天免费试用申请】',
      '联系人姓名：孙工',
      '联系电话：13900001111',
      '监控站点数量：3',
      '主要负荷类型：冷库',
      '站点详细地址：示例路 1 号',
      '站点现状描述：',
      '夜间跳闸',
      '',
      '提交时间：' + TIME,
    ],
  ],
  [
    'platformJoin',
    { name: '孙工', phone: '13900001111', role: 'enterprise', org: '示例电气', address: '江南市', demand: '' },
    '平台入驻申请',
    [
      '【多方资源对接平台 - 入驻申请】',
      '联系人姓名：孙工',
      '联系电话：13900001111',
      '入驻角色：设备商/工程总包/运维商',
      '单位/机构名称：示例电气',
      '所在地区：江南市',
      '核心对接需求：',
      '无',
      '',
      '提交时间：' + TIME,
    ],
  ],
  [
    'platformJoin',
    { name: '孙工', phone: '13900001111', role: 'alien', org: '示例电气', address: '江南市', demand: '储能' },
    '平台入驻申请',
    [
      '【多方资源对接平台 - 入驻申请】',
      '联系人姓名：孙工',
      '联系电话：13900001111',
      '入驻角色：alien',
      '单位/机构名称：示例电气',
      '所在地区：江南市',
      '核心对接需求：',
      '储能',
      '',
      '提交时间：' + TIME,
    ],
  ],
];

for (const [type, fields, name, lines] of BODIES) {
  test(`parameters for ${type} (${JSON.stringify(fields).slice(0, 60)})`, async () => {
    const { sender } = await senderPage();
    const parameters = sender.buildParameters(type, fields, WHEN);
    assert.equal(parameters.message, lines.join('\n'));
    assert.equal(parameters.subject, `【${name}】新的表单提交`);
    assert.equal(parameters.form_type, name);
    assert.equal(parameters.to_email, 'forms@kavel.example');
    assert.equal(parameters.from_name, '澄岳科技官网表单');
    assert.equal(parameters.reply_to, fields.email || 'forms@kavel.example');
    assert.equal(parameters.submit_time, TIME);
    for (const [key, value] of Object.entries(fields)) assert.equal(parameters[key], value, key);
  });
}

test('a careers form with cv.pdf names the file in the body and as `resume`, never sending the bytes', async () => {
  const { page, sender, calls } = await senderPage();
  const data = new page.window.FormData();
  data.append('name', '李娜');
  data.append('email', 'li@example.com');
  data.append('resume', new page.window.File(['%PDF-1.4 secret bytes'], 'cv.pdf', { type: 'application/pdf' }));
  const result = await sender.send('applicant', data);
  assert.deepEqual({ ...result }, { success: true, message: '邮件发送成功' });
  const [, serviceId, templateId, parameters] = calls.find((call) => call[0] === 'send');
  assert.equal(serviceId, 'svc_forms');
  assert.equal(templateId, 'tpl_app');
  assert.equal(parameters.resume, 'cv.pdf');
  assert.match(parameters.message, /\n\n简历\/作品集：已上传文件（cv\.pdf）\n/);
  assert.ok(!JSON.stringify(parameters).includes('secret bytes'));
});

test('an unknown type is shown as its own key', async () => {
  const { sender } = await senderPage();
  assert.equal(sender.displayName('newsletter'), 'newsletter');
  assert.equal(
    sender.buildParameters('newsletter', { email: 'a@b.example' }, WHEN).subject,
    '【newsletter】新的表单提交',
  );
});

// [setup, expected error message]
const FAILURES = [
  [{ config: null }, 'EmailJS 未正确配置，无法发送邮件', 'investor'],
  [{}, '表单类型 platformJoin 的邮件模板未配置', 'platformJoin'],
  [{ answer: { status: 412, text: 'bad' } }, '邮件发送失败: 412', 'investor'],
  [
    { answer: () => Promise.reject({ status: 400, text: 'The template ID is invalid' }) },
    '邮件发送失败: The template ID is invalid',
    'investor',
  ],
  [{ answer: () => Promise.reject(new Error('socket hang up')) }, '邮件发送失败: socket hang up', 'investor'],
  [{ answer: () => Promise.reject({}) }, '邮件发送失败: 未知错误', 'investor'],
];

for (const [setup, message, type] of FAILURES) {
  test(`send fails with "${message}"`, async () => {
    const { sender } = await senderPage(setup);
    await assert.rejects(sender.send(type, { name: '王工', email: 'w@example.com' }), { message });
  });
}
