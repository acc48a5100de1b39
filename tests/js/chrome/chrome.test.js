// Shared page chrome: the small-screen menu, the scroll policy at run time and
// the WeChat class snippet.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPage, ROOT } = require('../helpers/load-page');
const { assembleText } = require('../../../scripts/assemble-pages.js');

const MENU = `
  <nav class="navbar">
    <button id="mobile-menu-toggle" class="mobile-menu-toggle"><span></span><span></span><span></span></button>
    <div id="mobile-menu" class="mobile-menu">
      <div class="mobile-nav-item"><a class="mobile-nav-link" href="#tools"><span id="inner">AI对话</span></a></div>
    </div>
  </nav>
  <main id="outside">content</main>`;

function isOpen(page) {
  const toggle = page.document.getElementById('mobile-menu-toggle');
  const menu = page.document.getElementById('mobile-menu');
  assert.equal(toggle.classList.contains('active'), menu.classList.contains('active'), 'button and menu agree');
  return menu.classList.contains('active');
}

const MENU_PAGES = [
  { name: 'alone', scripts: ['assets/js/mobile-menu.js'] },
  {
    name: 'with the module framework',
    scripts: [
      'assets/js/escape-html.js',
      'assets/js/utils.js',
      'assets/js/module-loader.js',
      'assets/js/central-registry.js',
      'assets/js/mobile-menu.js',
      'assets/js/app-module.js',
    ],
    ready: true,
  },
];

for (const setup of MENU_PAGES) {
  test(`menu ${setup.name}: wired once; the button toggles, a link or an outside click closes`, async () => {
    const page = await loadPage({
      url: 'http://localhost:8001/pages/electricity-analysis.html',
      head: "<script>window.readyEvents = []; addEventListener('kavel-app-ready', (e) => readyEvents.push(e));</script>",
      body: MENU,
      scripts: setup.scripts,
    });
    if (setup.ready) await page.waitFor(() => page.window.readyEvents.length === 1);
    const toggle = page.document.getElementById('mobile-menu-toggle');
    toggle.click();
    assert.equal(isOpen(page), true, 'one click opens');
    toggle.click();
    assert.equal(isOpen(page), false, 'a second click closes');

    toggle.click();
    page.document.getElementById('inner').click();
    assert.equal(isOpen(page), false, 'a click on a menu link closes');

    toggle.click();
    page.document.getElementById('mobile-menu').click();
    assert.equal(isOpen(page), true, 'a click inside the menu, not on a link, keeps it open');
    page.document.getElementById('outside').click();
    assert.equal(isOpen(page), false, 'a click outside closes');
    assert.equal(page.window.__kavelMobileMenuInited, true);
    page.close();
  });
}

test('menu: a page without #mobile-menu raises nothing and the button does nothing', async () => {
  const page = await loadPage({
    url: 'http://localhost:8001/pages/contact-forms.html',
    body: '<button id="mobile-menu-toggle" class="mobile-menu-toggle"></button>',
    scripts: ['assets/js/mobile-menu.js'],
  });
  const toggle = page.document.getElementById('mobile-menu-toggle');
  toggle.click();
  assert.equal(toggle.classList.contains('active'), false);
  assert.deepEqual(page.errors, []);
  page.close();
});

test('menu: when the framework already reports it initialised, the script stays out', async () => {
  const page = await loadPage({
    url: 'http://localhost:8001/pages/index.html',
    head: "<script>window.KavelApp = { checkInitialized: (name) => name === 'mobileMenu' };</script>",
    body: MENU,
    scripts: ['assets/js/mobile-menu.js'],
  });
  page.document.getElementById('mobile-menu-toggle').click();
  assert.equal(isOpen(page), false);
  assert.ok(page.messages('debug').includes('移动菜单已初始化，跳过'));
  page.close();
});

test('scroll policy: containers grow instead of scrolling; root and body scroll vertically only', async () => {
  const page = await loadPage({
    url: 'http://localhost:8001/pages/electricity-analysis.html',
    head: '<script>window.updates = 0; function updateValueDisplay() { updates++; }</script>',
    body:
      '<div class="result-content" id="report" style="overflow:auto;max-height:300px"></div>' +
      '<div class="sidebar" id="other" style="overflow:auto"></div>',
    scripts: ['assets/js/scrollbar-fix.js'],
  });
  const report = page.document.getElementById('report');
  assert.deepEqual([report.style.overflow, report.style.maxHeight], ['hidden', 'none']);
  assert.equal(page.document.getElementById('other').style.overflow, 'auto', 'other elements are left alone');
  for (const element of [page.document.documentElement, page.document.body]) {
    assert.deepEqual([element.style.overflowY, element.style.overflowX], ['auto', 'hidden']);
  }
  assert.equal(page.window.updates, 1, "the page's value display is refreshed once");

  report.style.maxHeight = '10px';
  page.window.dispatchEvent(new page.window.Event('resize'));
  assert.equal(report.style.maxHeight, 'none', 're-applied on resize');
  page.close();
});

test('scroll policy: the navigation bar is marked scrolled past 50 px', async () => {
  const page = await loadPage({
    url: 'http://localhost:8001/pages/index.html',
    body: '<nav class="navbar"></nav>',
    scripts: ['assets/js/scrollbar-fix.js'],
  });
  const navbar = page.document.querySelector('.navbar');
  const scrollTo = (y) => {
    page.window.pageYOffset = y;
    page.window.dispatchEvent(new page.window.Event('scroll'));
  };
  for (const [y, scrolled] of [
    [51, true],
    [50, false],
    [400, true],
    [0, false],
  ]) {
    scrollTo(y);
    assert.equal(navbar.classList.contains('scrolled'), scrolled, `at ${y} px`);
  }
  page.close();
});

// The WeChat class part, as the pages include it in the head and again at the
// end of the body (so the body gets the class too).
const WECHAT_SNIPPET = assembleText(
  fs.readFileSync(path.join(ROOT, 'page-parts', 'wechat-class.html'), 'utf8'),
  'page-parts/wechat-class.html',
);

for (const [userAgent, marked] of [
  ['Mozilla/5.0 (iPhone) MicroMessenger/8.0.40', true],
  ['Mozilla/5.0 (Android) micromessenger/8.0', true],
  ['Mozilla/5.0 (X11; Linux x86_64) Chrome/120', false],
]) {
  test(`WeChat class snippet with ${userAgent}`, async () => {
    const page = await loadPage({
      url: 'http://localhost:8001/pages/index.html',
      head: WECHAT_SNIPPET,
      body: WECHAT_SNIPPET,
      userAgent,
    });
    assert.equal(page.document.documentElement.classList.contains('wechat-browser'), marked);
    assert.equal(page.document.body.classList.contains('wechat-browser'), marked);
    page.close();
  });
}
