// The real diagnosis pages in jsdom, signed in, with a fetch that plays the
// account service and the AI proxy: start-up, the site choice, both report
// flows with their fallback and failure paths, reset during a stream, and the
// log-in and membership gate.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openDiagnosisPage, sseAnswer, streamResponse, readsOf, MEMBER } = require('./support.js');

const KEYS = ['temp', 'ammonia', 'salinity', 'alkalinity', 'oxygen', 'ph'];

function displays(page) {
  return KEYS.map((key) => {
    const display = page.document.getElementById(key + '-value');
    return [display.textContent, display.className];
  });
}

function setSlider(page, key, value) {
  const slider = page.document.getElementById(key + '-slider');
  slider.value = String(value);
  slider.dispatchEvent(new page.window.Event('input', { bubbles: true }));
}

async function ready(page) {
  await page.waitFor(() => page.document.getElementById('temp-slider-icon'));
  return page;
}

function resultBody(page) {
  return page.document.getElementById('result-content');
}

// An answer the test releases piece by piece.
function heldAnswer() {
  let release;
  const gate = new Promise((resolve) => {
    release = resolve;
  });
  const encoder = new TextEncoder();
  const body = new ReadableStream({
    async start(controller) {
      controller.enqueue(
        encoder.encode(`data: ${JSON.stringify({ choices: [{ delta: { content: '第一段<b>x</b>' } }] })}\n\n`),
      );
      await gate;
      controller.enqueue(encoder.encode(sseAnswer(['，第二段'])));
      controller.close();
    },
  });
  return {
    response: new Response(body, { headers: { 'Content-Type': 'text/event-stream' } }),
    release: () => release(),
  };
}

test('start-up: value displays read the sliders with their statuses; the first site is chosen', async () => {
  const page = await ready(await openDiagnosisPage());
  assert.deepEqual(displays(page), [
    ['220', 'param-value normal'],
    ['50', 'param-value normal'],
    ['0.92', 'param-value normal'],
    ['3', 'param-value normal'],
    ['1.5', 'param-value normal'],
    ['45', 'param-value normal'],
  ]);
  const options = [...page.document.querySelectorAll('.animal-option')];
  assert.deepEqual(
    options.map((o) => o.classList.contains('selected')),
    [true, false, false, false],
  );
  assert.equal(page.window.KavelApp.state.selectedAnimal, 'park');
  options[3].click();
  assert.deepEqual(
    options.map((o) => o.classList.contains('selected')),
    [false, false, false, true],
  );
  assert.equal(page.window.selectedAnimal, 'datacenter');
  assert.equal(page.document.getElementById('result').classList.contains('hidden'), true);
  assert.deepEqual(page.navigations, []);
  page.close();
});

test('moving a slider updates the value display and its status in the same event', async () => {
  const page = await ready(await openDiagnosisPage());
  const cases = [
    ['ammonia', '49.49', 'low'],
    ['ammonia', '49.5', 'warning'],
    ['salinity', '0.84', 'low'],
    ['alkalinity', '5.5', 'warning'],
    ['ph', '65', 'normal'],
  ];
  for (const [key, value, status] of cases) {
    setSlider(page, key, value);
    const display = page.document.getElementById(key + '-value');
    assert.deepEqual([display.textContent, display.className], [value, 'param-value ' + status], `${key} ${value}`);
  }
  page.close();
});

test("the English page replaces the static slider labels with the metric model's", async () => {
  const page = await ready(await openDiagnosisPage({ lang: 'en' }));
  const names = [...page.document.querySelectorAll('.param-control .param-name')].map((n) => n.textContent);
  assert.deepEqual(names, [
    'Voltage (V)',
    'Frequency (Hz)',
    'Power factor cosφ',
    'THD (%)',
    'Unbalance (%)',
    'Cable/bus temp. (°C)',
  ]);
  // Its log-in gate asks whether the session still stands, and sends a member nowhere.
  await page.waitFor(() => page.requests.some((r) => r.url.includes('/me')));
  assert.deepEqual(page.navigations, []);
  page.close();
});

test('operations report: streamed as plain text, then the report with grid, answer and follow-us block', async () => {
  const held = heldAnswer();
  const page = await ready(await openDiagnosisPage({ proxy: () => held.response }));
  page.document.querySelector('.animal-option[data-animal="datacenter"]').click();
  const button = page.document.getElementById('analyze-btn');
  button.click();
  await page.waitFor(() => page.document.querySelector('.streaming-content')?.textContent === '第一段<b>x</b>');
  assert.equal(page.document.querySelector('.streaming-content b'), null, 'streamed text is never markup');
  assert.equal(button.disabled, true);
  assert.equal(button.classList.contains('is-loading'), true);
  assert.equal(page.document.getElementById('result').classList.contains('hidden'), false);
  assert.equal(page.document.getElementById('countdown-badge').textContent, '📝');
  assert.equal(page.document.getElementById('loading-text').textContent, 'AI 分析中... (正在生成内容...)');
  held.release();
  await page.waitFor(() => page.document.querySelector('.analysis-report'));
  const report = page.document.querySelector('.analysis-report');
  assert.deepEqual(
    [...report.children].map((c) => c.className),
    ['params-section', 'ai-analysis-section', 'douyin-recommendation'],
  );
  assert.deepEqual(
    [...report.querySelectorAll('.param-value')].map((v) => v.textContent),
    ['220 V', '50.00 Hz', '0.92', '3.0%', '1.5%', '45°C'],
  );
  assert.equal(report.querySelector('.ai-content > .analysis-content').textContent, '第一段<b>x</b>，第二段');
  assert.equal(report.querySelector('.douyin-id').textContent, '@quorvex_power');
  assert.equal(report.querySelector('.qr-code').getAttribute('src'), '../assets/images/tiktok.jpg');
  assert.equal(report.querySelector('.qr-code').alt, '抖音二维码');
  assert.deepEqual(
    [page.document.getElementById('status').textContent, page.document.getElementById('status').className],
    ['AI 分析完成', 'result-status'],
  );
  assert.equal(page.document.getElementById('countdown-badge').textContent, '✓');
  await page.waitFor(() => !button.disabled);
  assert.equal(button.classList.contains('is-loading'), false);

  const request = page.requests.find((r) => r.url.includes('/api/proxy')).body;
  assert.equal(request.type, 'alibaba');
  assert.equal(request.model, 'qwen-turbo');
  assert.equal(request.temperature, 0.3);
  assert.equal(request.stream, true);
  assert.equal(request.messages.length, 1);
  assert.equal(request.messages[0].role, 'user');
  assert.equal(request.messages[0].content.split('\n')[0], '【数据中心/UPS 电能质量会诊】');
  page.close();
});

const FAILURES = [
  ['a provider error', () => new Response('{"error":"upstream"}', { status: 500 }), 'HTTP错误: 500'],
  [
    'an error event in the stream',
    () => streamResponse(readsOf('data: {"error":{"message":"模型过载"}}\n\n')),
    'API错误: 模型过载',
  ],
  ['an unusable answer', () => streamResponse(readsOf(sseAnswer(['服务器内部错误']))), 'API分析失败: 服务器内部错误'],
  ['an empty answer', () => streamResponse(readsOf('data: [DONE]\n\n')), 'API分析失败: '],
];

for (const [name, answer, expertMessage] of FAILURES) {
  test(`${name}: the operations report shows the fallback, the expert report its failure block`, async () => {
    const page = await ready(await openDiagnosisPage({ proxy: answer }));
    page.document.getElementById('analyze-btn').click();
    await page.waitFor(() => page.document.querySelector('.analysis-report .ai-content'));
    const fallback = page.document.querySelector('.analysis-content');
    assert.equal(fallback.querySelector('h2').textContent, '电能质量分析报告');
    assert.equal(fallback.querySelectorAll('ol > li').length, 6, 'the six quantities, numbered');
    assert.deepEqual(
      [...fallback.querySelectorAll('ul > li')].map((li) => li.textContent),
      ['定期电能质量复测', '关注谐波源（变频器、UPS）变化', '加强母线红外测温与告警联动'],
    );

    page.document.getElementById('scientist-analyze-btn').click();
    await page.waitFor(() => resultBody(page).querySelector('.error-message'));
    const block = resultBody(page).querySelector('.error-message');
    assert.equal(block.querySelector('h3').textContent.trim(), '专家报告失败');
    assert.equal(block.querySelector('p').textContent, '错误信息： ' + expertMessage);
    assert.deepEqual(
      [...block.querySelectorAll('li')].map((li) => li.textContent),
      ['网络连接问题', 'API服务暂时不可用', '请求超时（超过30秒）'],
    );
    page.close();
  });
}

test('expert report: a table answer renders as a table, the heading names the expert report', async () => {
  const answer = '### 1.国标对比\n| 参数 | 限值 |\n|---|---|\n| THD | ≤5% |';
  const page = await ready(
    await openDiagnosisPage({ lang: 'en', proxy: () => streamResponse(readsOf(sseAnswer([answer]), 7)) }),
  );
  page.document.querySelector('.animal-option[data-animal="datacenter"]').click();
  page.document.getElementById('scientist-analyze-btn').click();
  await page.waitFor(() => resultBody(page).querySelector('.analysis-report'));
  const section = resultBody(page).querySelector('.ai-analysis-section');
  assert.equal(section.querySelector('h3').textContent.trim(), 'PQ expert report');
  assert.equal(section.querySelector(':scope > .analysis-content table thead th').textContent, '参数');
  assert.deepEqual(
    [...section.querySelectorAll('tbody td')].map((td) => td.textContent),
    ['THD', '≤5%'],
  );
  assert.equal(resultBody(page).querySelector('.qr-code').alt, 'TikTok QR');
  assert.equal(resultBody(page).querySelector('.qr-code').getAttribute('src'), '../../assets/images/tiktok.jpg');
  assert.equal(page.document.getElementById('status').textContent, 'Good', 'the expert report leaves the status pill');
  const prompt = page.requests.find((r) => r.url.includes('/api/proxy')).body.messages[0].content;
  assert.match(prompt, /for site: Data center \/ UPS\./);
  page.close();
});

test('reset during a stream empties and hides the result; the late report lands in the hidden area', async () => {
  const held = heldAnswer();
  const page = await ready(await openDiagnosisPage({ proxy: () => held.response }));
  setSlider(page, 'temp', '250');
  page.document.getElementById('analyze-btn').click();
  await page.waitFor(() => page.document.querySelector('.streaming-content')?.textContent.startsWith('第一段'));
  page.document.getElementById('reset-btn').click();
  assert.equal(page.document.getElementById('result').classList.contains('hidden'), true);
  assert.equal(resultBody(page).childNodes.length, 0);
  assert.equal(page.document.getElementById('analyze-btn').disabled, false);
  assert.deepEqual(displays(page)[0], ['220', 'param-value normal']);
  assert.equal(page.document.getElementById('reset-btn').disabled, true, 'busy for a moment');
  held.release();
  await page.waitFor(() => resultBody(page).querySelector('.analysis-report'));
  assert.equal(page.document.getElementById('result').classList.contains('hidden'), true);
  assert.equal(
    resultBody(page).querySelector('.param-value').textContent,
    '250 V',
    'the report keeps the values it was asked for',
  );
  page.close();
});

const GATES = [
  [
    'a visitor who is not logged in (Chinese page)',
    { signedIn: false },
    'zh',
    '您需要登录才能访问此功能。',
    'quorvex://localhost/pages/login.html?redirect=',
  ],
  [
    'a visitor who is not logged in (English page)',
    { signedIn: false },
    'en',
    'You need to log in to access this feature.',
    'quorvex://localhost/pages/en/en_login.html?redirect=',
  ],
  [
    'a signed-in non-member (Chinese page)',
    { user: { ...MEMBER, is_member: false } },
    'zh',
    null,
    'quorvex://localhost/pages/member.html?redirect=',
  ],
  [
    'a visitor whose session was revoked (Chinese page)',
    { revoked: true },
    'zh',
    '您的登录已过期，请重新登录。',
    'quorvex://localhost/pages/login.html?redirect=',
  ],
  [
    'a visitor whose session was revoked (English page)',
    { revoked: true },
    'en',
    'Your session has ended. Please log in again.',
    'quorvex://localhost/pages/en/en_login.html?redirect=',
  ],
];

for (const [name, options, lang, alert, target] of GATES) {
  test(`${name} is sent away with the page address`, async () => {
    const page = await openDiagnosisPage({ lang, ...options });
    await page.waitFor(() => page.navigations.length > 0);
    assert.deepEqual(page.alerts, alert ? [alert] : []);
    const address = page.navigations[0].url;
    assert.ok(address.startsWith(target), address);
    assert.equal(decodeURIComponent(address.split('redirect=')[1]), page.window.location.href);
    if (options.revoked)
      assert.equal(page.localStorage.getItem('kavel_auth_token'), null, 'the revoked session is gone');
    page.close();
  });
}

test("without a configured proxy or a session: the fallback report, and the expert report's own failure", async () => {
  const page = await ready(await openDiagnosisPage());
  page.window.APP_CONFIG.apiProxy.enabled = false;
  page.window.AuthManager.isAuthenticated = () => false;
  page.document.getElementById('analyze-btn').click();
  await page.waitFor(() => page.document.querySelector('.analysis-report .ai-content'));
  assert.equal(page.document.querySelector('.analysis-content h2').textContent, '电能质量分析报告');
  page.document.getElementById('scientist-analyze-btn').click();
  await page.waitFor(() => resultBody(page).querySelector('.error-message'));
  assert.equal(
    resultBody(page).querySelector('.error-message p').textContent,
    '错误信息： API密钥未配置，无法进行专家分析。请检查 config.js 文件是否正确配置API密钥。',
  );
  assert.deepEqual(
    page.requests.filter((r) => r.url.includes('/api/proxy')),
    [],
    'nothing was sent',
  );
  page.close();
});

// A long answer in many small pieces: the streaming box is drawn once a frame
// with whatever has come, and only the new end of the text is added each time.
test('the streaming box draws at most once a frame and only appends what is new', async () => {
  const pieces = Array.from({ length: 400 }, (_, i) => `第${i}段，`);
  let send;
  const encoder = new TextEncoder();
  const body = new ReadableStream({
    start(controller) {
      send = (text) => controller.enqueue(encoder.encode(text));
    },
  });
  const page = await ready(
    await openDiagnosisPage({
      manualFrames: true,
      proxy: () => new Response(body, { headers: { 'Content-Type': 'text/event-stream' } }),
    }),
  );
  page.document.getElementById('analyze-btn').click();
  await page.waitFor(() => page.document.querySelector('.streaming-content') && send);
  const content = page.document.querySelector('.streaming-content');
  let scrolls = 0;
  let replaced = 0;
  Object.defineProperty(content, 'scrollTop', {
    configurable: true,
    get: () => 0,
    set: () => {
      scrolls += 1;
    },
  });
  const replaceChildren = content.replaceChildren.bind(content);
  content.replaceChildren = (...nodes) => {
    replaced += 1;
    replaceChildren(...nodes);
  };
  const sentText = (count) => pieces.slice(0, count).join('');
  for (let sent = 0; sent < pieces.length;) {
    for (const piece of pieces.slice(sent, sent + 100))
      send(`data: ${JSON.stringify({ choices: [{ delta: { content: piece } }] })}\n\n`);
    sent += 100;
    await page.waitFor(() => {
      page.frame();
      return content.textContent === sentText(sent);
    });
  }
  // Each frame draws everything that has come (a piece each, before, made 400).
  assert.ok(scrolls < 40, `${scrolls} scroll updates for 4 batches of 100 pieces`);
  assert.equal(replaced, 1, 'the text is set once, then only appended to');
  page.close();
});
