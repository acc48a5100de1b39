// The installable-app bootstrap: the manifest and touch-icon links and the
// service-worker scope from any page folder, its repeat runs, a refused
// registration, and the install hint.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('../helpers/load-page');

function fakeServiceWorker(register) {
  const calls = [];
  return {
    calls,
    container: {
      register(url, options) {
        calls.push({ url, scope: options && options.scope });
        return register ? register() : Promise.resolve({});
      },
    },
  };
}

// `runtime`: the page loads app-runtime.js first, as the launcher and the download page do.
function bootstrapPage(url, { serviceWorker = fakeServiceWorker(), head = '', runtime = false, ...rest } = {}) {
  return loadPage({
    url,
    head,
    scripts: runtime ? ['assets/js/app-runtime.js', 'assets/js/quorvex-pwa.js'] : ['assets/js/quorvex-pwa.js'],
    navigator: serviceWorker ? { serviceWorker: serviceWorker.container } : {},
    manualTimers: true,
    ...rest,
  }).then((page) => Object.assign(page, { registrations: serviceWorker ? serviceWorker.calls : [] }));
}

function markedLinks(page, rel) {
  return Array.from(page.document.querySelectorAll(`link[rel="${rel}"][data-quorvex-pwa]`)).map((l) =>
    l.getAttribute('href'),
  );
}

const PATH_CASES = [
  {
    url: 'http://localhost:8001/pages/app.html',
    manifest: 'manifest.webmanifest',
    icon: '../assets/images/pwa/icon-180.png',
    worker: 'http://localhost:8001/pages/sw.js',
    scope: 'http://localhost:8001/pages/',
  },
  {
    url: 'http://localhost:8001/pages/real_time_electricity_scada/real_time_electricity_SCADA.html?from=app',
    manifest: '../manifest.webmanifest',
    icon: '../../assets/images/pwa/icon-180.png',
    worker: 'http://localhost:8001/pages/sw.js',
    scope: 'http://localhost:8001/pages/',
  },
  {
    url: 'http://localhost:8001/pages/en/en_search.html',
    manifest: '../manifest.webmanifest',
    icon: '../../assets/images/pwa/icon-180.png',
    worker: 'http://localhost:8001/pages/sw.js',
    scope: 'http://localhost:8001/pages/',
  },
  {
    url: 'https://tools.example.com/site/v2/pages/kavel_power_lab.html?from=app#top',
    manifest: 'manifest.webmanifest',
    icon: '../assets/images/pwa/icon-180.png',
    worker: 'https://tools.example.com/site/v2/pages/sw.js',
    scope: 'https://tools.example.com/site/v2/pages/',
  },
  {
    url: 'quorvex://localhost/pages/app.html',
    manifest: 'manifest.webmanifest',
    icon: '../assets/images/pwa/icon-180.png',
    worker: 'quorvex://localhost/pages/sw.js',
    scope: 'quorvex://localhost/pages/',
  },
  {
    url: 'http://localhost:8001/pages',
    manifest: 'manifest.webmanifest',
    icon: '../assets/images/pwa/icon-180.png',
    worker: 'http://localhost:8001/pages/sw.js',
    scope: 'http://localhost:8001/pages/',
  },
  {
    url: 'http://localhost:8001/tools/page.html',
    manifest: 'manifest.webmanifest',
    icon: '../assets/images/pwa/icon-180.png',
    worker: 'http://localhost:8001/tools/sw.js',
    scope: 'http://localhost:8001/tools/',
  },
];

for (const c of PATH_CASES) {
  test(`bootstrap paths from ${c.url}`, async () => {
    const page = await bootstrapPage(c.url);
    assert.deepEqual(markedLinks(page, 'manifest'), [c.manifest]);
    assert.deepEqual(markedLinks(page, 'apple-touch-icon'), [c.icon]);
    assert.deepEqual(page.registrations, [{ url: c.worker, scope: c.scope }]);
    page.close();
  });
}

test('running twice (head and DOMContentLoaded) leaves one marked link each, one meta each, one registration', async () => {
  const page = await bootstrapPage('http://localhost:8001/pages/search.html', {
    head: '<meta name="theme-color" content="#ffffff"><link rel="manifest" href="old.webmanifest">',
  });
  assert.deepEqual(markedLinks(page, 'manifest'), ['manifest.webmanifest']);
  assert.deepEqual(markedLinks(page, 'apple-touch-icon'), ['../assets/images/pwa/icon-180.png']);
  const metas = {};
  for (const meta of page.document.querySelectorAll('meta[name]')) {
    (metas[meta.getAttribute('name')] ||= []).push(meta.getAttribute('content'));
  }
  assert.deepEqual(metas, {
    'theme-color': ['#0a0a0a'],
    'apple-mobile-web-app-capable': ['yes'],
    'apple-mobile-web-app-status-bar-style': ['black-translucent'],
    'apple-mobile-web-app-title': ['Quorvex'],
    'mobile-web-app-capable': ['yes'],
    'application-name': ['Quorvex'],
  });
  assert.equal(page.registrations.length, 1);
  page.close();
});

const REFUSALS = [
  { name: 'a rejected registration', worker: fakeServiceWorker(() => Promise.reject(new Error('SecurityError'))) },
  {
    name: 'a registration that throws',
    worker: fakeServiceWorker(() => {
      throw new Error('not supported for this scheme');
    }),
  },
  { name: 'no service-worker support', worker: null },
];

for (const refusal of REFUSALS) {
  test(`${refusal.name} is ignored`, async () => {
    const rejections = [];
    const onRejection = (reason) => rejections.push(reason);
    process.on('unhandledRejection', onRejection);
    const page = await bootstrapPage('quorvex://localhost/pages/app.html', { serviceWorker: refusal.worker });
    await new Promise((resolve) => setImmediate(resolve));
    process.off('unhandledRejection', onRejection);
    assert.deepEqual(page.errors, []);
    assert.deepEqual(rejections, []);
    assert.deepEqual(markedLinks(page, 'manifest'), ['manifest.webmanifest'], 'the head links are still set');
    page.close();
  });
}

const DESKTOP_TEXT = '可安装 Quorvex：浏览器菜单选择「安装应用」或「添加到主屏幕」';
const APPLE_TEXT = '安装到主屏幕：点底部分享 →「添加到主屏幕」';

const HINT_CASES = [
  { name: 'launcher in a desktop browser', url: 'http://localhost:8001/pages/app.html', text: DESKTOP_TEXT },
  { name: 'download page', url: 'http://localhost:8001/pages/download.html', text: DESKTOP_TEXT },
  {
    name: 'launcher on an iPhone',
    url: 'http://localhost:8001/pages/app.html',
    userAgent: 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)',
    text: APPLE_TEXT,
  },
  {
    name: 'launcher on an iPad that reports MacIntel',
    url: 'http://localhost:8001/pages/app.html',
    navigator: { platform: 'MacIntel', maxTouchPoints: 5 },
    text: APPLE_TEXT,
  },
  {
    name: 'a Mac without touch',
    url: 'http://localhost:8001/pages/app.html',
    navigator: { platform: 'MacIntel', maxTouchPoints: 0 },
    text: DESKTOP_TEXT,
  },
  { name: 'a tool page', url: 'http://localhost:8001/pages/search.html', text: null },
  {
    name: 'an installed web app',
    url: 'http://localhost:8001/pages/app.html',
    matchMedia: { '(display-mode: standalone)': true },
    text: null,
  },
  {
    name: 'a home-screen app',
    url: 'http://localhost:8001/pages/app.html',
    navigator: { standalone: true },
    text: null,
  },
  {
    name: 'the website launcher, its runtime record loaded',
    url: 'http://localhost:8001/pages/app.html',
    runtime: true,
    text: DESKTOP_TEXT,
  },
  // Inside the desktop shell there is nothing to install.
  { name: 'the launcher in the desktop shell', url: 'quorvex://localhost/pages/app.html', runtime: true, text: null },
  {
    name: 'the download page in the desktop shell',
    url: 'quorvex://localhost/pages/download.html',
    runtime: true,
    text: null,
  },
  {
    name: 'closed earlier in this tab',
    url: 'http://localhost:8001/pages/app.html',
    session: { quorvex_pwa_tip_dismissed: '1' },
    text: null,
  },
];

for (const c of HINT_CASES) {
  test(`install hint: ${c.name}`, async () => {
    const worker = fakeServiceWorker();
    const page = await bootstrapPage(c.url, {
      serviceWorker: worker,
      userAgent: c.userAgent,
      navigator: { serviceWorker: worker.container, ...c.navigator },
      matchMedia: c.matchMedia,
      sessionStorage: c.session,
      runtime: c.runtime,
    });
    assert.equal(page.document.getElementById('quorvex-pwa-tip'), null, 'not before its delay');
    if (c.text !== null) assert.ok(page.timers.delays().includes(600));
    page.timers.runPending();
    const tip = page.document.getElementById('quorvex-pwa-tip');
    if (c.text === null) {
      assert.equal(tip, null);
    } else {
      assert.equal(tip.getAttribute('role'), 'status');
      assert.equal(tip.firstChild.textContent, c.text);
      assert.equal(tip.style.position, 'fixed');
      assert.equal(tip.style.zIndex, '99999');
    }
    page.close();
  });
}

test('closing the hint removes it and remembers that for the tab', async () => {
  const page = await bootstrapPage('http://localhost:8001/pages/app.html');
  page.timers.runPending();
  const close = page.document.querySelector('#quorvex-pwa-tip button');
  assert.equal(close.textContent, '×');
  assert.equal(close.getAttribute('aria-label'), '关闭');
  close.click();
  assert.equal(page.document.getElementById('quorvex-pwa-tip'), null);
  assert.equal(page.sessionStorage.getItem('quorvex_pwa_tip_dismissed'), '1');
  page.close();
});
