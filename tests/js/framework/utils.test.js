// The namespace utilities: escaping, the logger's production rule, EventBinder,
// the error mapper, the DOM element cache and the forwarding globals.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain } = require('../helpers/load-page');

function utilsPage(url = 'http://localhost:8001/pages/electricity-analysis.html', extra = {}) {
  return loadPage({
    url,
    scripts: ['assets/js/escape-html.js', 'assets/js/utils.js', 'assets/js/central-registry.js'],
    ...extra,
  });
}

test('escapeHtml', async () => {
  const page = await utilsPage();
  const cases = [
    ['', ''],
    [null, ''],
    [undefined, ''],
    ['plain', 'plain'],
    [`<img src=x onerror="alert('x')">&`, '&lt;img src=x onerror=&quot;alert(&#039;x&#039;)&quot;&gt;&amp;'],
    ['&amp;', '&amp;amp;'],
    [42, '42'],
  ];
  for (const [input, expected] of cases) assert.equal(page.window.escapeHtml(input), expected, String(input));
  assert.equal(page.window.KavelApp.utils.escapeHtml, page.window.escapeHtml);
  page.close();
});

const LOGGER_CASES = [
  { host: 'http://localhost:8001', production: false },
  { host: 'http://127.0.0.1:8001', production: false },
  { host: 'quorvex://localhost', production: false },
  { host: 'http://quorvex.localhost', production: false },
  { host: 'https://tools.example.com', production: true },
];

for (const c of LOGGER_CASES) {
  test(`logger on ${c.host}: ${c.production ? 'production, quiet' : 'development, in full'}`, async () => {
    const page = await utilsPage(c.host + '/pages/index.html');
    const { logger } = page.window;
    logger.log('log-line', 1);
    logger.debug('debug-line');
    logger.warn('warn-first', 'warn-second');
    logger.error('error-first', 'error-second');
    assert.equal(page.window.isProduction(), c.production);
    const seen = Object.fromEntries(['log', 'debug', 'warn', 'error'].map((level) => [level, page.messages(level)]));
    assert.deepEqual(
      seen,
      c.production
        ? { log: [], debug: [], warn: ['Warning: warn-first'], error: ['error-first error-second'] }
        : {
            log: ['log-line 1'],
            debug: ['debug-line'],
            warn: ['warn-first warn-second'],
            error: ['error-first error-second'],
          },
    );
    page.close();
  });
}

test('EventBinder keeps one binder handler per element and event type', async () => {
  const page = await utilsPage();
  const { document, EventBinder } = page.window;
  const button = document.createElement('button');
  document.body.appendChild(button);
  const calls = [];
  EventBinder.bind(button, 'click', () => calls.push('first'));
  EventBinder.bind(button, 'click', () => calls.push('second'));
  EventBinder.bind(button, 'focus', () => calls.push('focus'));
  button.addEventListener('click', () => calls.push('own listener'));
  button.click();
  button.dispatchEvent(new page.window.Event('focus'));
  assert.deepEqual(calls, ['second', 'own listener', 'focus']);
  page.close();
});

test('EventBinder: capture listeners are replaced too; touch listeners default to passive', async () => {
  const page = await utilsPage();
  const { document, EventBinder } = page.window;
  const area = document.createElement('div');
  const added = [];
  const add = area.addEventListener.bind(area);
  area.addEventListener = (type, handler, options) => {
    added.push({ type, options: plain(options) });
    add(type, handler, options);
  };
  const calls = [];
  EventBinder.bind(area, 'click', () => calls.push('a'), true);
  EventBinder.bind(area, 'click', () => calls.push('b'), { capture: true });
  area.click();
  assert.deepEqual(calls, ['b']);
  EventBinder.bind(area, 'touchstart', () => {});
  EventBinder.bind(area, 'touchmove', () => {}, { passive: false });
  EventBinder.bind(area, 'touchend', () => {}, true);
  assert.deepEqual(added.slice(2), [
    { type: 'touchstart', options: { passive: true } },
    { type: 'touchmove', options: { passive: false } },
    { type: 'touchend', options: { capture: true, passive: true } },
  ]);
  page.close();
});

test('EventBinder warns about a missing element, a non-function handler and a non-list', async () => {
  const page = await utilsPage();
  const { EventBinder, document } = page.window;
  assert.equal(
    EventBinder.bind(null, 'click', () => {}),
    false,
  );
  assert.equal(EventBinder.bind(document.body, 'click', 'not a function'), false);
  assert.equal(
    EventBinder.bindAll('nope', 'click', () => {}),
    false,
  );
  assert.deepEqual(page.messages('warn'), [
    'EventBinder: 元素不存在，无法绑定事件',
    'EventBinder: 事件处理函数不是函数类型',
    'EventBinder: 元素数组无效',
  ]);
  document.body.innerHTML = '<i></i><i></i>';
  let clicks = 0;
  assert.equal(
    EventBinder.bindAll(document.querySelectorAll('i'), 'click', () => {
      clicks += 1;
    }),
    true,
  );
  document.querySelectorAll('i').forEach((i) => i.click());
  assert.equal(clicks, 2);
  page.close();
});

test('handleApiError maps errors to user messages, first matching rule', async () => {
  const page = await utilsPage();
  const { handleApiError } = page.window.KavelApp.errorHandler;
  const abort = Object.assign(new Error('The operation was aborted. 500'), { name: 'AbortError' });
  const cases = [
    [abort, undefined, '请求超时，请检查网络连接后重试。'],
    [new Error('HTTP 401 Unauthorized'), undefined, 'API认证失败，请联系管理员检查配置。'],
    [new Error('HTTP 403'), undefined, 'API认证失败，请联系管理员检查配置。'],
    [new Error('HTTP 429 Too Many Requests'), undefined, 'API请求过于频繁，请稍后重试。'],
    [new Error('HTTP 500'), undefined, '服务器内部错误，请稍后重试。'],
    [new Error('blocked by CORS policy'), undefined, '跨域请求被阻止，请检查服务器配置。'],
    [new TypeError('Failed to fetch'), undefined, '网络连接失败，请检查网络设置。'],
    [new Error('bad gateway'), '电能分析', '电能分析失败：bad gateway'],
    [new Error(''), undefined, 'API请求失败：未知错误'],
    [null, undefined, 'API请求失败：未知错误'],
  ];
  for (const [error, context, expected] of cases) assert.equal(handleApiError(error, context), expected);
  assert.equal(page.messages('error').length, cases.length, 'each error is logged');
  page.close();
});

test('handleImageError switches to the fallback once, then hides the image', async () => {
  const page = await utilsPage();
  const { handleImageError } = page.window.KavelApp.errorHandler;
  const img = page.document.createElement('img');
  img.setAttribute('src', 'a.png');
  handleImageError(img, 'b.png');
  assert.equal(img.getAttribute('src'), 'b.png');
  handleImageError(img, 'b.png');
  assert.equal(img.style.display, 'none');
  const other = page.document.createElement('img');
  handleImageError(other);
  assert.equal(other.style.display, 'none');
  page.close();
});

test('getDOMElement caches found elements only, so a later call still finds a new one', async () => {
  const page = await utilsPage();
  const app = page.window.KavelApp;
  assert.equal(app.getDOMElement('sliders', 'temp'), null);
  assert.equal(app.domCache.sliders.temp, null, 'a miss is not cached');
  page.document.body.innerHTML =
    '<input id="temp-slider"><span id="temp-value"></span><button id="analyze-btn"></button>';
  const slider = app.getDOMElement('sliders', 'temp');
  assert.equal(slider.id, 'temp-slider');
  assert.equal(app.domCache.sliders.temp, slider);
  slider.remove();
  assert.equal(app.getDOMElement('sliders', 'temp'), slider, 'answered from the cache');
  assert.equal(app.getDOMElement('values', 'tempValue').id, 'temp-value');
  assert.equal(app.getDOMElement(null, 'analyze-btn').id, 'analyze-btn');
  const values = app.getValueElements();
  assert.deepEqual(Object.keys(values), ['temp', 'ammonia', 'salinity', 'alkalinity', 'oxygen', 'ph']);
  assert.equal(values.temp.id, 'temp-value');
  assert.equal(values.ph, null);
  page.close();
});

test('init states: markInitialized only for known names; checkInitialized sees the registry too', async () => {
  const page = await utilsPage();
  const app = page.window.KavelApp;
  app.markInitialized('mobileMenu');
  app.markInitialized('somethingNew');
  assert.equal(app.initStates.mobileMenu, true);
  assert.equal('somethingNew' in app.initStates, false);
  assert.equal(app.checkInitialized('initCharts'), false);
  app.registry.register('initCharts', () => {});
  app.registry.execute('initCharts');
  assert.equal(app.checkInitialized('initCharts'), true);
  assert.equal(app.shouldSkipInitialization('mobileMenu'), true);
  assert.ok(page.messages('debug').includes('mobileMenu 已初始化，跳过'));
  assert.equal(app.shouldSkipInitialization('charts'), false);
  page.close();
});

test('window.selectedAnimal and the chart globals forward into the namespace', async () => {
  const page = await utilsPage();
  const { window } = page;
  assert.equal(window.selectedAnimal, 'park');
  window.selectedAnimal = 'factory';
  assert.equal(window.KavelApp.state.selectedAnimal, 'factory');
  window.KavelApp.charts.barChart = { id: 'bar' };
  assert.deepEqual(plain(window.barChart), { id: 'bar' });
  const descriptor = Object.getOwnPropertyDescriptor(window, 'waterChart');
  assert.equal(descriptor.configurable && descriptor.enumerable, true);
  page.close();
});

test('an existing namespace keeps its members; utils fills in the rest', async () => {
  const page = await loadPage({
    url: 'http://localhost:8001/pages/search.html',
    head: "<script>window.KavelApp = { chat: { history: [1] }, state: { selectedAnimal: 'crab' } };</script>",
    scripts: ['assets/js/escape-html.js', 'assets/js/utils.js'],
  });
  const app = page.window.KavelApp;
  assert.deepEqual(plain(app.chat), { history: [1] });
  assert.equal(app.state.selectedAnimal, 'crab');
  assert.equal(app.state.countdownSeconds, 30);
  assert.equal(typeof app.getDOMElement, 'function');
  page.close();
});

test('site-type names, legacy aliases and the park fallback; validateNumber', async () => {
  const page = await utilsPage();
  const { getAnimalName, getLatinName, validateNumber } = page.window;
  const names = [
    ['park', '园区配电房', 'Park distribution room'],
    ['shrimp', '工业厂房', 'Industrial plant'],
    ['crab', '变电站/开闭所', 'Substation / switchgear'],
    ['datacenter', '数据中心/UPS', 'Data center / UPS'],
    ['toString', '园区配电房', 'Park distribution room'],
    [undefined, '园区配电房', 'Park distribution room'],
  ];
  for (const [key, zh, en] of names) assert.deepEqual([getAnimalName(key), getLatinName(key)], [zh, en], String(key));
  assert.equal(validateNumber('231.5', 220, 180, 260), 231.5);
  assert.equal(validateNumber('abc', 220, 180, 260), 220);
  assert.equal(validateNumber('300', 220, 180, 260), 220);
  assert.equal(validateNumber('0.84', 0.92, 0.84, 1), 0.84);
  assert.equal(page.messages('warn').length, 2, 'each replaced value is reported');
  page.close();
});

test('browser tests: WeChat and mobile user agents', async () => {
  const agents = [
    ['Mozilla/5.0 (Linux; Android 13) MicroMessenger/8.0', { wechat: true, mobile: true }],
    ['Mozilla/5.0 (iPhone) micromessenger', { wechat: true, mobile: true }],
    ['Mozilla/5.0 (X11; Linux x86_64) Chrome/120', { wechat: false, mobile: false }],
    ['Opera Mini/8.0', { wechat: false, mobile: true }],
  ];
  for (const [userAgent, expected] of agents) {
    const page = await utilsPage(undefined, { userAgent });
    assert.deepEqual({ wechat: page.window.isWeChatBrowser(), mobile: page.window.isMobile() }, expected, userAgent);
    page.close();
  }
});
