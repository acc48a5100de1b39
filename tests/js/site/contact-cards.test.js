// The contact page's four cards: how they are built, which way each one
// delivers (e-mail service, server endpoint, or a stop with the typed data
// kept), and what the visitor is told.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('../helpers/load-page');

const CONFIG = {
  publicKey: 'pk_live',
  serviceId: 'svc_forms',
  recipientEmail: 'forms@kavel.example',
  templates: { investor: 'tpl_inv', applicant: 'tpl_app', university: 'tpl_uni', openDay: 'tpl_day' },
};

const FILL = {
  investor: { name: '王工', phone: '13800138000', email: 'wang@example.com', investmentAmount: '100-300' },
  applicant: {
    name: '李娜',
    phone: '15912345678',
    email: 'li@example.com',
    position: 'prompt-engineer',
    aiTools: 'claude',
    introduction: '巡检助手',
  },
  university: {
    schoolName: '江南大学',
    department: '电气学院',
    contactName: '赵老师',
    position: '副院长',
    phone: '18600001111',
    email: 'z@edu.example',
    cooperationType: 'research',
    cooperationIntent: '共建实验室',
  },
  openDay: {
    schoolName: '江南职校',
    contactName: '钱老师',
    position: '主任',
    phone: '17700002222',
    email: 'q@school.example',
    visitType: 'ai-demo',
    participantCount: '30',
    learningObjectives: '了解 SCADA',
  },
};
const CARD_CLASS = {
  investor: 'investor-card',
  applicant: 'applicant-card',
  university: 'university-card',
  openDay: 'open-day-card',
};

async function contactPage({
  configured = false,
  lang = 'zh-CN',
  serverAnswer = () => new Response('{"success":true}', { status: 200 }),
} = {}) {
  const alerts = [];
  const requests = [];
  const sends = [];
  const globals = {
    alert: (message) => alerts.push(String(message)),
    emailjs: {
      init() {},
      send: (...args) => {
        sends.push(args);
        return Promise.resolve({ status: 200, text: 'OK' });
      },
    },
  };
  if (configured) globals.EMAIL_CONFIG = structuredClone(CONFIG);
  const page = await loadPage({
    url: 'http://localhost:8001/pages/contact-forms.html',
    lang,
    body: '<div id="root"><div id="loading-indicator">⏳ 正在加载表单...</div></div>',
    scripts: ['assets/js/forms/form-checks.js', 'assets/js/forms/email-sender.js', 'assets/js/forms/info-cards.js'],
    globals,
    fetch: async (url, init) => {
      requests.push({ url: String(url), init });
      return serverAnswer();
    },
  });
  await page.waitFor(() => page.document.querySelector('.cards-container'));
  return { page, alerts, requests, sends };
}

function card(page, type) {
  return page.document.querySelector('.' + CARD_CLASS[type]);
}

function fill(page, type, values) {
  const form = card(page, type).querySelector('form');
  for (const [name, value] of Object.entries(values)) form.elements[name].value = value;
  return form;
}

async function submit(page, type, values, alerts) {
  const form = fill(page, type, values);
  const button = form.querySelector('.submit-btn');
  const before = alerts.length;
  form.dispatchEvent(new page.window.Event('submit', { cancelable: true }));
  await page.waitFor(() => alerts.length > before && !button.disabled);
  return form;
}

test('four cards replace the indicator, in order; a header opens and closes its card', async () => {
  const { page } = await contactPage();
  assert.equal(page.document.getElementById('loading-indicator'), null);
  const cards = [...page.document.querySelectorAll('#root .cards-container > .card')];
  assert.deepEqual(
    cards.map((c) => c.classList[1]),
    ['investor-card', 'applicant-card', 'university-card', 'open-day-card'],
  );
  const header = cards[1].querySelector('.card-header');
  header.click();
  assert.ok(cards[1].classList.contains('expanded'));
  assert.equal(header.querySelector('.expand-icon').textContent, '▲');
  header.click();
  assert.ok(!cards[1].classList.contains('expanded'));
  assert.equal(header.querySelector('.expand-icon').textContent, '▼');
  const date = cards[3].querySelector('[name="preferredDate"]');
  assert.match(date.min, /^\d{4}-\d{2}-\d{2}$/);
});

// [card, configured, expected way]
const WAYS = [
  ['investor', true, 'email'],
  ['applicant', true, 'email'],
  ['university', true, 'email'],
  ['openDay', true, 'email'],
  ['investor', false, 'stop'],
  ['applicant', false, '/api/applicant/submit'],
  ['university', false, '/api/university/submit'],
  ['openDay', false, '/api/open-day/submit'],
];

for (const [type, configured, way] of WAYS) {
  test(`${type} card ${configured ? 'with' : 'without'} the e-mail service: ${way}`, async () => {
    const { page, alerts, requests, sends } = await contactPage({ configured });
    card(page, type).querySelector('.card-header').click();
    const form = await submit(page, type, FILL[type], alerts);
    if (way === 'email') {
      assert.equal(requests.length, 0);
      assert.equal(sends.length, 1);
      assert.equal(sends[0][1], CONFIG.templates[type]);
      assert.equal(sends[0][2].email, FILL[type].email);
    } else if (way === 'stop') {
      assert.equal(requests.length + sends.length, 0);
      assert.deepEqual(alerts, ['邮件发送配置错误，请检查控制台查看详细信息']);
      assert.equal(form.elements.name.value, FILL[type].name, 'typed data kept');
      assert.ok(page.messages('error').includes('EmailJS 配置未找到，请检查 config/email-config.js'));
      return;
    } else {
      assert.equal(sends.length, 0);
      assert.equal(requests.length, 1);
      assert.equal(requests[0].url, way);
      assert.equal(requests[0].init.method, 'POST');
      if (type === 'openDay') {
        assert.equal(requests[0].init.headers['Content-Type'], 'application/json');
        assert.equal(JSON.parse(requests[0].init.body).participantCount, '30');
      } else {
        assert.equal(requests[0].init.body.get('phone'), FILL[type].phone);
        assert.ok(
          requests[0].init.body.has(type === 'applicant' ? 'resume' : 'proposal'),
          'the file field travels too',
        );
      }
    }
    assert.equal(alerts.length, 1);
    assert.match(alerts[0], /提交成功/);
    assert.equal(form.elements.phone.value, '', 'success resets the form');
    assert.ok(!card(page, type).classList.contains('expanded'), 'and collapses the card');
  });
}

// [server answer, alert]
const FAILURES = [
  [
    () => new Response('{"success":false,"message":"联系电话格式不正确"}', { status: 400 }),
    '提交失败: 联系电话格式不正确',
  ],
  [() => new Response('upstream down', { status: 502 }), '提交失败: upstream down'],
  [
    () => new Response('', { status: 503, statusText: 'Service Unavailable' }),
    '提交失败: HTTP 503: Service Unavailable',
  ],
  [
    () => {
      throw new TypeError('Failed to fetch');
    },
    '网络连接失败，请检查网络后重试',
  ],
  [
    () => {
      throw new Error('');
    },
    '提交失败，请稍后重试',
  ],
];

for (const [answer, message] of FAILURES) {
  test(`a failed server submission alerts "${message}" and keeps what was typed`, async () => {
    const { page, alerts } = await contactPage({ serverAnswer: answer });
    const form = await submit(page, 'openDay', FILL.openDay, alerts);
    assert.deepEqual(alerts, [message]);
    assert.equal(form.elements.learningObjectives.value, '了解 SCADA');
    const button = form.querySelector('.submit-btn');
    assert.equal(button.disabled, false);
    assert.equal(button.textContent, '提交参观申请');
  });
}

test('the English page uses its own texts', async () => {
  const { page, alerts } = await contactPage({
    lang: 'en',
    serverAnswer: () => {
      throw new TypeError('NetworkError when attempting to fetch resource.');
    },
  });
  assert.equal(card(page, 'applicant').querySelector('.card-title').textContent, 'Careers');
  await submit(page, 'university', { ...FILL.university, phone: '12345' }, alerts).catch(() => {});
  assert.deepEqual(alerts, ['Please enter a valid phone number (11 digits, starting with 1).']);
  await submit(page, 'university', FILL.university, alerts);
  assert.equal(alerts[1], 'Network error. Please check connection and retry.');
});

test('checks run before anything is sent; the custom amount shows only for the custom choice', async () => {
  const { page, alerts, requests } = await contactPage();
  const form = fill(page, 'investor', { ...FILL.investor, investmentAmount: 'custom', customAmount: '0' });
  const customGroup = form.elements.customAmount.parentNode;
  form.elements.investmentAmount.dispatchEvent(new page.window.Event('change'));
  assert.equal(customGroup.hidden, false);
  form.dispatchEvent(new page.window.Event('submit', { cancelable: true }));
  assert.deepEqual(alerts, ['请输入有效的金额（大于0的数字）']);
  assert.equal(requests.length, 0);
  form.elements.investmentAmount.value = '50';
  form.elements.investmentAmount.dispatchEvent(new page.window.Event('change'));
  assert.equal(customGroup.hidden, true);
});

test('a résumé of 10 MiB + 1 byte is refused and cleared', async () => {
  const { page, alerts } = await contactPage();
  const input = card(page, 'applicant').querySelector('[name="resume"]');
  const big = { name: 'cv.pdf', type: 'application/pdf', size: 10 * 1024 * 1024 + 1 };
  Object.defineProperty(input, 'files', { configurable: true, value: [big] });
  let cleared = false;
  Object.defineProperty(input, 'value', {
    configurable: true,
    get: () => (cleared ? '' : 'C:\\fakepath\\cv.pdf'),
    set: (v) => {
      cleared = v === '';
    },
  });
  input.dispatchEvent(new page.window.Event('change'));
  assert.deepEqual(alerts, ['文件大小不能超过10MB']);
  assert.equal(input.value, '');
});
