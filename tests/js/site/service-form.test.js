// The service landing pages' forms on the real pages: the not-configured
// path, delivery by e-mail, and English pages taking any phone number.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('../helpers/load-page');

const CONFIG = {
  publicKey: 'pk',
  serviceId: 'svc',
  recipientEmail: 'forms@kavel.example',
  templates: { investor: 'tpl_inv', waterReserve: 'tpl_res', monitorTrial: 'tpl_mon', platformJoin: 'tpl_join' },
};

async function servicePage(pathname, { configured = false, emailAnswer = { status: 200 } } = {}) {
  const alerts = [];
  const sends = [];
  const page = await loadPage({
    url: 'http://localhost:8001' + pathname,
    localStorage: {
      kavel_auth_token: 't',
      kavel_auth_user: JSON.stringify({ email: 'v@example.com', is_member: true }),
    },
    globals: {
      alert: (message) => alerts.push(String(message)),
      ...(configured ? { EMAIL_CONFIG: structuredClone(CONFIG) } : {}),
    },
    beforeParse(window) {
      // The vendored library is replaced by a recorder once it has loaded.
      Object.defineProperty(window, 'emailjs', {
        configurable: true,
        get: () => ({
          init() {},
          send: (...args) => {
            sends.push(args);
            return typeof emailAnswer === 'function' ? emailAnswer() : Promise.resolve(emailAnswer);
          },
        }),
        set: () => {},
      });
    },
    fetch: async () =>
      new Response('{"success":true,"user":{"email":"v@example.com","is_member":true}}', { status: 200 }),
  });
  return { page, alerts, sends };
}

function submit(page, formId, values) {
  const form = page.document.getElementById(formId);
  for (const [name, value] of Object.entries(values)) form.elements[name].value = value;
  form.dispatchEvent(new page.window.Event('submit', { cancelable: true }));
  return form;
}

const RESERVE = {
  name: ' 孙工 ',
  phone: '13900001111',
  area: '630',
  breed: '空压机',
  address: '示例路 1 号',
  desc: '',
};

test('without the e-mail service the visitor is told to call, and the form keeps its values', async () => {
  const { page, alerts, sends } = await servicePage('/pages/1000perAncker.html');
  const form = submit(page, 'reserveForm', RESERVE);
  assert.deepEqual(alerts, ['邮件服务未配置，请稍后再试或直接致电400-000-0000 预约。']);
  assert.equal(sends.length, 0);
  assert.equal(form.elements.address.value, '示例路 1 号');
  assert.equal(form.querySelector('[type="submit"]').disabled, false);
});

test("the platform page's message ends right after the number", async () => {
  const { page, alerts } = await servicePage('/pages/connect_other_entity.html');
  submit(page, 'joinForm', { name: '孙工', phone: '13900001111', role: 'college', org: '江南大学', address: '江南市' });
  assert.deepEqual(alerts, ['邮件服务未配置，请稍后再试或直接致电400-000-0000。']);
});

test('with the e-mail service the trimmed values are sent and the form is reset', async () => {
  const { page, alerts, sends } = await servicePage('/pages/1000perAncker.html', { configured: true });
  const form = submit(page, 'reserveForm', RESERVE);
  await page.waitFor(() => alerts.length === 1);
  assert.equal(alerts[0], '预约信息提交成功！我们的技术人员将在24小时内与你联系，请注意接听电话。');
  assert.equal(sends[0][1], 'tpl_res');
  assert.equal(sends[0][2].name, '孙工');
  assert.match(sends[0][2].message, /^【配电巡检预约 - 1000元\/站】\n联系人姓名：孙工/);
  assert.equal(form.elements.name.value, '');
});

test("a failed send alerts the page's prefix and keeps the values", async () => {
  const { page, alerts } = await servicePage('/pages/en/en_24_7_monitoring.html', {
    configured: true,
    emailAnswer: () => Promise.reject({ text: 'quota exceeded' }),
  });
  const form = submit(page, 'trialForm', {
    name: 'Sun',
    phone: '+44 20 7946 0000',
    area: '2',
    breed: 'cold store',
    address: '1 Example Road',
  });
  await page.waitFor(() => alerts.length === 1);
  assert.equal(alerts[0], 'Submission failed: 邮件发送失败: quota exceeded');
  assert.equal(form.elements.phone.value, '+44 20 7946 0000');
});

// [page, form, phone, first alert]
const PHONES = [
  ['/pages/24_7_monitoring.html', 'trialForm', '12900001111', '请输入正确的11位手机号！'],
  [
    '/pages/en/en_24_7_monitoring.html',
    'trialForm',
    '12900001111',
    'The e-mail service is not configured. Please try again later or call 400-000-0000 to book.',
  ],
  [
    '/pages/en/en_1000perAncker.html',
    'reserveForm',
    '12900001111',
    'The e-mail service is not configured. Please try again later or call 400-000-0000 to book.',
  ],
];

for (const [pathname, formId, phone, message] of PHONES) {
  test(`${pathname}: phone ${phone}`, async () => {
    const { page, alerts } = await servicePage(pathname);
    submit(page, formId, { name: 'Sun', phone, area: '2', breed: 'cold store', address: '1 Example Road' });
    assert.equal(alerts[0], message);
    const input = page.document.getElementById(formId).elements.phone;
    assert.equal(input.hasAttribute('pattern'), pathname.indexOf('/en/') === -1);
  });
}

test('each service page marks its own entry and links its twin', async () => {
  const pages = [
    ['/pages/1000perAncker.html', '1000perAncker.html', 'en/en_1000perAncker.html'],
    ['/pages/en/en_em_connect_other_entity.html', 'en_em_connect_other_entity.html', '../connect_other_entity.html'],
  ];
  for (const [pathname, own, twin] of pages) {
    const { page } = await servicePage(pathname);
    const active = [...page.document.querySelectorAll('#navMenu .nav-link.active')].map((a) => a.getAttribute('href'));
    assert.deepEqual(active, [own]);
    assert.ok(page.document.querySelector(`#navMenu a[href="${twin}"]`), twin);
    page.document.getElementById('navMoreBtn').click();
    assert.ok(page.document.getElementById('navMenu').classList.contains('expanded'));
    page.document.getElementById('navMoreBtn').click();
    assert.ok(!page.document.getElementById('navMenu').classList.contains('expanded'));
  }
});
