// The website's forms end to end in Chromium against the real server: without
// an e-mail service three contact cards reach the server's form endpoints
// (stored, mailed to the outbox) and the rest say what to do; with one, every
// form reaches the stand-in e-mail API with its parameters.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { openWebsite, alertsReach, TEMPLATES } = require('./support.js');

const RESUME = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'site-forms-')), 'cv.pdf');
fs.writeFileSync(RESUME, '%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n');

async function fillCard(page, cardClass, values) {
  await page.click(`.${cardClass} .card-header`);
  for (const [name, value] of Object.entries(values)) {
    const field = page.locator(`.${cardClass} [name="${name}"]`);
    const tag = await field.evaluate((element) => element.tagName);
    if (tag === 'SELECT') await field.selectOption(value);
    else if (name === 'resume' || name === 'proposal') await field.setInputFiles(value);
    else await field.fill(value);
  }
}

const APPLICANT = {
  name: '李娜',
  phone: '15912345678',
  email: 'li@example.com',
  position: 'prompt-engineer',
  aiTools: 'claude',
  introduction: '做过配电巡检助手',
  resume: RESUME,
};
const UNIVERSITY = {
  schoolName: '江南大学',
  department: '电气学院',
  contactName: '赵老师',
  position: '副院长',
  phone: '18600001111',
  email: 'zhao@edu.example',
  cooperationType: 'joint-lab',
  cooperationIntent: '共建实验室',
};
const OPEN_DAY = {
  schoolName: '江南职校',
  contactName: '钱老师',
  position: '主任',
  phone: '17700002222',
  email: 'qian@school.example',
  visitType: 'ai-demo',
  participantCount: '30',
  learningObjectives: '了解 SCADA',
  duration: '3',
};
const INVESTOR = {
  name: '王工',
  phone: '13800138000',
  email: 'wang@example.com',
  investmentAmount: 'custom',
  customAmount: '80',
};

test('forms without an e-mail service', async (t) => {
  const site = await openWebsite();
  t.after(() => site.close());
  const member = await site.newMember();

  await t.test('three contact cards reach the server; the investor card asks for configuration', async () => {
    const page = await site.newTab({ user: member });
    await page.goto(site.url('/pages/contact-forms.html'));
    await page.waitForSelector('.cards-container .card');

    await fillCard(page, 'applicant-card', APPLICANT);
    await page.click('.applicant-card .submit-btn');
    await alertsReach(page, 1);
    await fillCard(page, 'university-card', UNIVERSITY);
    await page.click('.university-card .submit-btn');
    await alertsReach(page, 2);
    await fillCard(page, 'open-day-card', OPEN_DAY);
    await page.click('.open-day-card .submit-btn');
    await alertsReach(page, 3);
    await fillCard(page, 'investor-card', INVESTOR);
    await page.click('.investor-card .submit-btn');
    await alertsReach(page, 4);

    assert.deepEqual(page.alerts, [
      '申请提交成功！我们会尽快联系您，期待看到您的AI作品！',
      '校企合作申请提交成功！我们将尽快与您联系，共同探讨合作事宜',
      '开放日参观申请提交成功！我们将尽快与您确认参观安排',
      '邮件发送配置错误，请检查控制台查看详细信息',
    ]);
    assert.equal(
      await page.inputValue('.investor-card [name="customAmount"]'),
      '80',
      'the investor card keeps what was typed',
    );
    assert.equal(await page.inputValue('.applicant-card [name="name"]'), '', 'a delivered card is reset');

    const rows = site.submissions();
    assert.deepEqual(
      rows.map((row) => row.form),
      ['applicant', 'university', 'openDay'],
    );
    assert.equal(rows[0].original_file_name, 'cv.pdf');
    assert.equal(rows[0].fields.introduction, '做过配电巡检助手');
    assert.equal(rows[1].fields.cooperationType, 'joint-lab');
    assert.equal(rows[2].fields.participantCount, '30');
    assert.equal(site.outboxCount(), 3, 'each stored submission is mailed');
    assert.deepEqual(page.pageErrors, []);
  });

  await t.test("a refused submission keeps the card filled and shows the server's reason", async () => {
    const page = await site.newTab({ user: member });
    await page.goto(site.url('/pages/en/en_contact-forms.html'));
    await page.waitForSelector('.cards-container .card');
    await page.route('**/api/open-day/submit', (route) =>
      route.fulfill({
        status: 429,
        contentType: 'application/json',
        body: '{"success":false,"message":"提交过于频繁，请稍后再试"}',
      }),
    );
    await fillCard(page, 'open-day-card', OPEN_DAY);
    await page.click('.open-day-card .submit-btn');
    await alertsReach(page, 1);
    assert.deepEqual(page.alerts, ['Submit failed: 提交过于频繁，请稍后再试']);
    assert.equal(await page.inputValue('.open-day-card [name="learningObjectives"]'), '了解 SCADA');
    assert.equal(await page.textContent('.open-day-card .submit-btn'), 'Submit visit request');
  });

  await t.test('the service pages say the e-mail service is missing and keep the form', async () => {
    const page = await site.newTab({ user: member });
    await page.goto(site.url('/pages/24_7_monitoring.html'));
    await page.fill('#trialForm [name="name"]', '孙工');
    await page.fill('#trialForm [name="phone"]', '13900001111');
    await page.fill('#trialForm [name="area"]', '2');
    await page.fill('#trialForm [name="breed"]', '冷库压缩机');
    await page.fill('#trialForm [name="address"]', '示例路 1 号');
    await page.click('#trialForm [type="submit"]');
    await alertsReach(page, 1);
    assert.deepEqual(page.alerts, ['邮件服务未配置，请稍后再试或直接致电400-000-0000 预约。']);
    assert.equal(await page.inputValue('#trialForm [name="breed"]'), '冷库压缩机');
  });
});

test('forms with an e-mail service', async (t) => {
  const site = await openWebsite({ email: true });
  t.after(() => site.close());
  const member = await site.newMember();
  const sent = () => site.emailApi.requests.map((request) => request.body);

  await t.test('every contact card is sent with its template and parameters', async () => {
    const page = await site.newTab({ user: member });
    await page.goto(site.url('/pages/contact-forms.html'));
    await page.waitForSelector('.cards-container .card');
    const cards = [
      ['investor-card', INVESTOR],
      ['applicant-card', APPLICANT],
      ['university-card', UNIVERSITY],
      ['open-day-card', OPEN_DAY],
    ];
    for (const [index, [cardClass, values]] of cards.entries()) {
      await fillCard(page, cardClass, values);
      await page.click(`.${cardClass} .submit-btn`);
      await alertsReach(page, index + 1);
    }
    assert.match(page.alerts[0], /^投资人信息提交成功/);
    const bodies = sent();
    assert.deepEqual(
      bodies.map((body) => body.template_id),
      [TEMPLATES.investor, TEMPLATES.applicant, TEMPLATES.university, TEMPLATES.openDay],
    );
    for (const body of bodies) {
      assert.equal(body.service_id, 'svc_site_test');
      assert.equal(body.user_id, 'pk_site_test');
      assert.equal(body.template_params.to_email, 'forms@kavel.example');
      assert.equal(body.template_params.from_name, '澄岳科技官网表单');
    }
    const [investor, applicant] = bodies.map((body) => body.template_params);
    assert.equal(investor.subject, '【投资人信息登记】新的表单提交');
    assert.match(investor.message, /\n投资金额：custom\n自定义金额：80\n/);
    assert.equal(investor.reply_to, 'wang@example.com');
    assert.equal(applicant.resume, 'cv.pdf');
    assert.match(applicant.message, /简历\/作品集：已上传文件（cv\.pdf）/);
    assert.ok(!JSON.stringify(bodies).includes('%PDF'), 'no file bytes leave the page');
    assert.deepEqual(site.submissions(), [], 'nothing went to the server endpoints');
  });

  await t.test('a service form is sent, and a refusal keeps it filled', async () => {
    const page = await site.newTab({ user: member });
    await page.goto(site.url('/pages/en/en_em_connect_other_entity.html'));
    const values = { name: 'Sun', phone: '+44 20 7946 0000', org: 'Example Electric', address: 'Jiangnan' };
    for (const [name, value] of Object.entries(values)) await page.fill(`#joinForm [name="${name}"]`, value);
    await page.selectOption('#joinForm [name="role"]', 'enterprise');
    site.emailApi.answerWith(400);
    await page.click('#joinForm [type="submit"]');
    await alertsReach(page, 1);
    assert.match(page.alerts[0], /^Submission failed: 邮件发送失败: /);
    assert.equal(await page.inputValue('#joinForm [name="org"]'), 'Example Electric');
    site.emailApi.answerWith(200);
    await page.click('#joinForm [type="submit"]');
    await alertsReach(page, 2);
    assert.equal(
      page.alerts[1],
      'Your application was submitted. We will review within 24 hours and notify you by SMS or WeChat.',
    );
    const last = sent().at(-1);
    assert.equal(last.template_id, TEMPLATES.platformJoin);
    assert.match(last.template_params.message, /入驻角色：设备商\/工程总包\/运维商/);
    assert.equal(await page.inputValue('#joinForm [name="org"]'), '');
  });
});
