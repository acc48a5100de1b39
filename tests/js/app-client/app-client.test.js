// App mode: when a page enters it, what the app client then changes (brand,
// navigation, active tool, web-only parts, background), and what it leaves
// alone on the public website.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('../helpers/load-page');

const NAVBAR = `
  <nav class="navbar">
    <div class="logo-container">
      <a class="logo-link" href="index.html">
        <img class="logo-image" src="../assets/images/logo.jpg" alt="澄岳科技" data-app-label="Quorvex">
        <span class="logo-text" data-app-label="Quorvex">澄岳科技</span>
      </a>
    </div>
    <ul class="nav-menu">
      <li class="nav-item"><a class="nav-link" id="nav-search" href="search.html?from=home">AI对话</a></li>
      <li class="nav-item"><a class="nav-link active" id="nav-analysis" href="electricity-analysis.html">电力分析</a></li>
      <li class="nav-item"><a class="nav-link" id="nav-scada" href="real_time_electricity_scada/real_time_electricity_SCADA.html">SCADA监控</a></li>
      <li class="nav-item web-only-nav"><a class="nav-link" id="nav-contact" href="contact-forms.html">联系我们</a></li>
    </ul>
    <div class="mobile-menu" id="mobile-menu">
      <a class="mobile-nav-link" id="mobile-search" href="search.html">AI对话</a>
      <a class="mobile-nav-link" id="mobile-lab" href="kavel_power_lab.html">配电沙盒</a>
    </div>
    <span class="navbar-note">欢迎来到澄岳科技 · Kavel TECH · QuorVex</span>
  </nav>`;

function appClientPage({ url, body = NAVBAR, head = '', session, ...rest }) {
  return loadPage({
    url,
    head: '<meta name="viewport" content="width=device-width, initial-scale=1.0">' + head,
    body,
    scripts: ['assets/js/app-client.js'],
    sessionStorage: session,
    ...rest,
  });
}

function isAppMode(page) {
  return page.document.documentElement.classList.contains('app-client');
}

const APP_MODE_CASES = [
  { name: 'public website, plain address', url: 'https://tools.example.com/pages/contact-forms.html', app: false },
  { name: '?from=app', url: 'https://tools.example.com/pages/contact-forms.html?from=app', app: true },
  { name: '&from=app', url: 'https://tools.example.com/pages/contact-forms.html?x=1&from=app', app: true },
  {
    name: 'from=app followed by another parameter',
    url: 'https://tools.example.com/pages/contact-forms.html?from=app&x=1',
    app: true,
  },
  {
    name: 'from=application is another value',
    url: 'https://tools.example.com/pages/contact-forms.html?from=application',
    app: false,
  },
  {
    name: 'from=app inside another parameter',
    url: 'https://tools.example.com/pages/contact-forms.html?x=from=app',
    app: false,
  },
  {
    name: 'from=app in the fragment only',
    url: 'https://tools.example.com/pages/contact-forms.html#from=app',
    app: false,
  },
  {
    name: 'session flag 1',
    url: 'https://tools.example.com/pages/contact-forms.html',
    session: { kavel_app_tool: '1' },
    app: true,
  },
  {
    name: 'session flag other than 1',
    url: 'https://tools.example.com/pages/contact-forms.html',
    session: { kavel_app_tool: '0' },
    app: false,
  },
  {
    name: 'installed web app (display-mode standalone)',
    url: 'https://tools.example.com/pages/contact-forms.html',
    matchMedia: { '(display-mode: standalone)': true },
    app: true,
  },
  {
    name: 'home-screen app (navigator.standalone)',
    url: 'https://tools.example.com/pages/contact-forms.html',
    navigator: { standalone: true },
    app: true,
  },
  { name: 'desktop shell', url: 'quorvex://localhost/pages/contact-forms.html', app: true },
  {
    name: 'desktop shell bridge global',
    url: 'https://tools.example.com/pages/contact-forms.html',
    globals: { __QUORVEX__: {} },
    app: true,
  },
];

for (const c of APP_MODE_CASES) {
  test(`app-mode test: ${c.name}`, async () => {
    const page = await appClientPage({
      url: c.url,
      session: c.session,
      matchMedia: c.matchMedia,
      navigator: c.navigator,
      globals: c.globals,
    });
    assert.equal(isAppMode(page), c.app);
    assert.equal(page.sessionStorage.getItem('kavel_app_tool') === '1', c.app, 'app mode is remembered for the tab');
    assert.equal(page.window.KAVEL_APP_BRAND, c.app ? 'Quorvex' : undefined);
    assert.deepEqual(page.errors, []);
    page.close();
  });
}

test('on the public website without from=app nothing changes', async () => {
  const url = 'https://tools.example.com/pages/index.html';
  const plain = await loadPage({
    url,
    head: '<meta name="viewport" content="width=device-width, initial-scale=1.0"><title>首页 - 澄岳科技</title>',
    body: NAVBAR,
  });
  const withClient = await appClientPage({ url, head: '<title>首页 - 澄岳科技</title>' });
  assert.equal(
    withClient.document.documentElement.outerHTML.replace(/<script[^>]*><\/script>/, ''),
    plain.document.documentElement.outerHTML,
  );
  assert.deepEqual(withClient.navigations, [], 'the home page stays');
  assert.equal(withClient.window.APP_CONFIG, undefined);
  plain.close();
  withClient.close();
});

const LINK_CASES = [
  ['search.html?from=home', 'search.html?from=home&from=app'],
  ['search.html', 'search.html?from=app'],
  ['en/en_search.html', 'en/en_search.html?from=app'],
  ['SEARCH.HTML', 'SEARCH.HTML?from=app'],
  ['electricity-analysis.html', 'electricity-analysis.html?from=app'],
  [
    'real_time_electricity_scada/real_time_electricity_SCADA.html',
    'real_time_electricity_scada/real_time_electricity_SCADA.html?from=app',
  ],
  ['kavel_power_lab.html?from=app', 'kavel_power_lab.html?from=app'],
  ['search.html?x=1&from=app', 'search.html?x=1&from=app'],
  ['search.html#chat', 'search.html?from=app#chat'],
  ['https://tools.example.com/pages/search.html', 'https://tools.example.com/pages/search.html'],
  ['http://tools.example.com/pages/search.html', 'http://tools.example.com/pages/search.html'],
  ['HTTPS://tools.example.com/pages/search.html', 'HTTPS://tools.example.com/pages/search.html'],
  ['mailto:search.html@example.com', 'mailto:search.html@example.com'],
  ['#search.html', '#search.html'],
  ["JavaScript:void('search.html')", "JavaScript:void('search.html')"],
  ['contact-forms.html', 'contact-forms.html'],
  ['', ''],
];

test('navigation links to the tools get from=app; other and external links stay', async () => {
  const links = LINK_CASES.map(
    ([href], i) =>
      `<a class="${i % 2 ? 'mobile-nav-link' : 'nav-link'}" id="l${i}" href="${href.replace(/"/g, '&quot;')}">x</a>`,
  ).join('');
  const page = await appClientPage({ url: 'http://localhost:8001/pages/contact-forms.html?from=app', body: links });
  LINK_CASES.forEach(([, expected], i) => {
    assert.equal(page.document.getElementById(`l${i}`).getAttribute('href'), expected, LINK_CASES[i][0]);
  });
  page.window.applyKavelAppBranding();
  assert.equal(
    page.document.getElementById('l0').getAttribute('href'),
    'search.html?from=home&from=app',
    'a second pass adds nothing',
  );
  page.close();
});

const ACTIVE_TOOL_CASES = [
  { path: '/pages/search.html', active: ['nav-search', 'mobile-search'] },
  { path: '/pages/en/en_search.html', active: ['nav-search', 'mobile-search'] },
  { path: '/pages/electricity-analysis.html', active: ['nav-analysis'] },
  { path: '/pages/real_time_electricity_scada/real_time_electricity_SCADA.html', active: ['nav-scada'] },
  { path: '/pages/kavel_power_lab.html', active: ['mobile-lab'] },
];

for (const c of ACTIVE_TOOL_CASES) {
  test(`active tool on ${c.path}`, async () => {
    const page = await appClientPage({ url: `http://localhost:8001${c.path}?from=app` });
    const marked = Array.from(page.document.querySelectorAll('.nav-link, .mobile-nav-link'))
      .filter((link) => link.classList.contains('app-nav-active'))
      .map((link) => link.id);
    assert.deepEqual(marked, c.active);
    for (const id of c.active) assert.ok(page.document.getElementById(id).classList.contains('active'));
    const plainActive = Array.from(page.document.querySelectorAll('.active:not(.app-nav-active)'));
    assert.deepEqual(plainActive, [], 'no other link keeps the active class');
    page.close();
  });
}

test("on a page that is no tool, no link is marked and the page's own marking stays", async () => {
  const page = await appClientPage({ url: 'http://localhost:8001/pages/contact-forms.html?from=app' });
  assert.equal(page.document.querySelectorAll('.app-nav-active').length, 0);
  assert.ok(page.document.getElementById('nav-analysis').classList.contains('active'));
  page.close();
});

const HOME_CASES = [
  { url: 'http://localhost:8001/pages/index.html', to: 'http://localhost:8001/pages/app.html' },
  { url: 'http://localhost:8001/pages/en/en_index.html', to: 'http://localhost:8001/pages/app.html' },
  { url: 'http://localhost:8001/pages/en/index.html', to: 'http://localhost:8001/pages/app.html' },
  { url: 'http://localhost:8001/pages/', to: 'http://localhost:8001/pages/app.html' },
  { url: 'http://localhost:8001/pages', to: 'http://localhost:8001/pages/app.html' },
  { url: 'quorvex://localhost/pages/index.html', to: 'quorvex://localhost/pages/app.html', session: {} },
  { url: 'http://localhost:8001/pages/search.html', to: null },
  { url: 'http://localhost:8001/pages/app.html', to: null },
];

for (const c of HOME_CASES) {
  test(`home page redirect in app mode: ${c.url}`, async () => {
    const page = await appClientPage({ url: c.url, session: c.session || { kavel_app_tool: '1' } });
    assert.deepEqual(page.navigations, c.to ? [{ url: c.to, replace: true }] : []);
    page.close();
  });
}

test('the home page is not redirected outside app mode', async () => {
  const page = await appClientPage({ url: 'https://tools.example.com/pages/index.html' });
  assert.deepEqual(page.navigations, []);
  page.close();
});

test('branding: brand texts, logo, headings, running text, alternative texts, title, icon and metadata', async () => {
  const page = await appClientPage({
    url: 'http://localhost:8001/pages/login.html?from=app',
    head:
      '<title>登录 - 澄岳科技</title><meta name="description" content="澄岳科技 Kavel Tech 工具">' +
      '<meta name="author" content="Someone">',
    body:
      NAVBAR +
      `
      <div class="login-header"><h1>KAVEL 登录</h1></div>
      <div class="login-header"><h1>欢迎</h1></div>
      <p data-app-label="Quorvex Pro" id="labelled">旧名</p>
      <div data-app-label id="with-children"><b>澄岳科技</b></div>
      <img id="photo" src="x.jpg" alt="QuorVex team">
      <img id="kavel-lower" src="x.jpg" alt="kavel team">
      <p id="outside">澄岳科技 outside the branded areas</p>
      <div id="kavel-chat-fab"></div><div id="kavel-chat-widget"></div><div id="kavel-chat-backdrop"></div>`,
  });
  const $ = (selector) => page.document.querySelector(selector);
  assert.equal($('.logo-text').textContent, 'Quorvex');
  assert.equal($('a.logo-link').getAttribute('href'), 'app.html');
  assert.equal($('.logo-image').getAttribute('src'), '../assets/images/dexbot_icon.png');
  assert.equal($('.logo-image').getAttribute('alt'), 'Quorvex');
  const headings = Array.from(page.document.querySelectorAll('.login-header h1')).map((h) => h.textContent);
  assert.deepEqual(headings, ['Quorvex', '欢迎']);
  assert.equal($('#labelled').textContent, 'Quorvex Pro');
  assert.equal($('#with-children').innerHTML, '<b>澄岳科技</b>', 'an element with children keeps its markup');
  assert.equal($('.navbar-note').textContent, '欢迎来到Quorvex · Quorvex · Quorvex');
  assert.equal($('#outside').textContent, '澄岳科技 outside the branded areas');
  assert.equal($('#photo').getAttribute('alt'), 'Quorvex');
  assert.equal($('#kavel-lower').getAttribute('alt'), 'kavel team', 'alternative texts are matched case-sensitively');
  assert.equal(page.document.title, '登录 - Quorvex');
  assert.equal($('meta[name="description"]').getAttribute('content'), 'Quorvex Quorvex 工具');
  assert.equal($('meta[name="author"]').getAttribute('content'), 'Someone');
  const icon = $('link[rel="icon"]');
  assert.equal(icon.getAttribute('href'), '../assets/images/dexbot_icon.png');
  assert.equal(icon.getAttribute('type'), 'image/png');
  assert.equal(
    $('meta[name="viewport"]').getAttribute('content'),
    'width=device-width, initial-scale=1.0, maximum-scale=1.0, user-scalable=no, viewport-fit=cover',
  );
  for (const id of ['kavel-chat-fab', 'kavel-chat-widget', 'kavel-chat-backdrop']) {
    assert.equal(page.document.getElementById(id).style.display, 'none', id);
  }
  page.close();
});

const FOLDER_CASES = [
  { path: '/pages/search.html', home: 'app.html', icon: '../assets/images/dexbot_icon.png' },
  {
    path: '/pages/en/en_real_time_electricity_SCADA.html',
    home: '../app.html',
    icon: '../../assets/images/dexbot_icon.png',
  },
  {
    path: '/pages/real_time_electricity_scada/real_time_electricity_SCADA.html',
    home: '../app.html',
    icon: '../../assets/images/dexbot_icon.png',
  },
  {
    path: '/pages/real_time_water_scada/real_time_water_SCADA.html',
    home: '../app.html',
    icon: '../../assets/images/dexbot_icon.png',
  },
  { path: '/tool.html', home: 'app.html', icon: 'assets/images/dexbot_icon.png' },
];

for (const c of FOLDER_CASES) {
  test(`addresses relative to ${c.path}: logo link and assistant icon`, async () => {
    const page = await appClientPage({ url: `http://localhost:8001${c.path}?from=app` });
    assert.equal(page.document.querySelector('a.logo-link').getAttribute('href'), c.home);
    assert.equal(page.document.querySelector('.logo-image').getAttribute('src'), c.icon);
    page.close();
  });
}

test('a decorative logo beside the brand text stays decorative in app mode', async () => {
  const page = await appClientPage({
    url: 'http://localhost:8001/pages/search.html?from=app',
    body: `<nav class="navbar"><a class="logo-link" href="index.html">
        <img class="logo-image" src="../assets/images/logo.jpg" alt="" data-app-label="Quorvex">
        <span class="logo-text" data-app-label="Quorvex">澄岳科技</span></a></nav>`,
  });
  const logo = page.document.querySelector('.logo-image');
  assert.equal(logo.getAttribute('src'), '../assets/images/dexbot_icon.png', "it still shows the app's icon");
  assert.equal(logo.getAttribute('alt'), '');
  assert.equal(page.document.querySelector('.logo-text').textContent, 'Quorvex');
  page.close();
});

test('a logo whose assistant icon fails to load falls back to logo.jpg once', async () => {
  const page = await appClientPage({ url: 'http://localhost:8001/pages/search.html?from=app' });
  const logo = page.document.querySelector('.logo-image');
  logo.dispatchEvent(new page.window.Event('error'));
  assert.equal(logo.getAttribute('src'), '../assets/images/logo.jpg');
  logo.dispatchEvent(new page.window.Event('error'));
  page.window.applyKavelAppBranding();
  assert.equal(
    logo.getAttribute('src'),
    '../assets/images/logo.jpg',
    'neither a second error nor a later pass brings the icon back',
  );
  page.close();
});

test('the background layer: texture filter and glow in the video layer, once, never on the launcher', async () => {
  const body = '<div class="video-background"><video id="background-video"></video></div>';
  const page = await appClientPage({
    url: 'http://localhost:8001/pages/search.html?from=app',
    body,
    manualTimers: true,
  });
  page.timers.runPending(); // the branding pass 300 ms after load
  const layer = page.document.querySelector('.video-background');
  assert.equal(layer.firstElementChild.className, 'app-futuristic-bg');
  assert.equal(layer.firstElementChild.getAttribute('aria-hidden'), 'true');
  assert.equal(layer.querySelectorAll('.app-futuristic-bg').length, 1, 'three boots, one layer');
  assert.equal(layer.querySelectorAll('.app-futuristic-glow').length, 1);
  const filter = page.document.getElementById('app-advanced-texture');
  const turbulence = filter.querySelector('feTurbulence');
  assert.deepEqual(
    [turbulence.getAttribute('type'), turbulence.getAttribute('baseFrequency'), turbulence.getAttribute('numOctaves')],
    ['fractalNoise', '0.7', '3'],
  );
  const lighting = filter.querySelector('feSpecularLighting');
  assert.deepEqual(
    ['surfaceScale', 'specularConstant', 'specularExponent', 'lighting-color'].map((a) => lighting.getAttribute(a)),
    ['2', '0.8', '20', '#ffffff'],
  );
  const light = lighting.querySelector('fePointLight');
  assert.deepEqual(
    ['x', 'y', 'z'].map((a) => light.getAttribute(a)),
    ['50', '50', '100'],
  );
  assert.equal(filter.querySelector('feComposite').getAttribute('operator'), 'in');
  assert.equal(filter.querySelector('feBlend').getAttribute('mode'), 'overlay');
  page.close();

  const launcher = await loadPage({ url: 'quorvex://localhost/pages/app.html' });
  assert.equal(launcher.document.querySelector('.app-futuristic-bg'), null);
  launcher.close();
});

test('without APP_CONFIG the client creates the default record, and config.js replaces it later', async () => {
  const page = await loadPage({
    url: 'quorvex://localhost/pages/search.html',
    scripts: ['assets/js/app-client.js'],
  });
  const defaults = JSON.parse(JSON.stringify(page.window.APP_CONFIG));
  page.close();

  const withConfig = await loadPage({
    url: 'quorvex://localhost/pages/search.html',
    scripts: ['assets/js/app-client.js', 'config.js'],
  });
  const fromFile = JSON.parse(JSON.stringify(withConfig.window.APP_CONFIG));
  withConfig.close();

  const { productionOrigin, ...fileValues } = fromFile;
  assert.match(productionOrigin, /^https?:\/\/[^/]+$/);
  assert.deepEqual(defaults, fileValues, "the default record carries config.js's values");
  assert.equal(fromFile.app.name, 'Quorvex');
  assert.equal(fromFile.apiProxy.enabled, true);
  const keyLike = JSON.stringify(fromFile).match(/"[^"]*(key|secret|token|password)[^"]*"\s*:/i);
  assert.equal(keyLike, null, 'config.js carries no key');
});

test('an existing APP_CONFIG keeps its values and takes the brand as app name', async () => {
  const page = await appClientPage({
    url: 'quorvex://localhost/pages/search.html',
    globals: { APP_CONFIG: { app: { name: 'Kavel', version: '0.1.0' }, custom: 1 } },
  });
  assert.equal(page.window.APP_CONFIG.app.name, 'Quorvex');
  assert.equal(page.window.APP_CONFIG.custom, 1);
  page.close();
});
