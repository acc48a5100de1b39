// The runtime record in each environment the page set runs in: which one it
// detects, and which service addresses it then chooses.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPage, PAGE_SET, ROOT } = require('../helpers/load-page');
const { assembleText } = require('../../../scripts/assemble-pages.js');

const PRODUCTION = (process.env.QUORVEX_PRODUCTION_ORIGIN || 'http://127.0.0.1:8080').replace(/\/$/, '');
const DEV_AUTH = 'http://127.0.0.1:5001/api/auth';
const DEV_PROXY = 'http://127.0.0.1:5002/api/proxy';

async function runtimeAt(url, options = {}) {
  const page = await loadPage({ url, scripts: ['assets/js/app-runtime.js'], ...options });
  const runtime = page.window.KavelRuntime;
  const result = {
    page,
    isShellApp: runtime.isShellApp,
    isFileProtocol: runtime.isFileProtocol,
    isLocalDev: runtime.isLocalDev,
    auth: runtime.authApiBase(),
    proxy: runtime.proxyApiBase(),
  };
  return result;
}

const ENVIRONMENTS = [
  {
    name: 'desktop shell (custom scheme)',
    url: 'quorvex://localhost/pages/search.html?from=app',
    expect: {
      isShellApp: true,
      isFileProtocol: false,
      isLocalDev: true,
      auth: PRODUCTION + '/api/auth',
      proxy: PRODUCTION + '/api/proxy',
    },
  },
  {
    name: 'page opened from disk',
    url: 'file://' + path.join(PAGE_SET, 'pages', 'search.html'),
    expect: {
      isShellApp: false,
      isFileProtocol: true,
      isLocalDev: false,
      auth: PRODUCTION + '/api/auth',
      proxy: PRODUCTION + '/api/proxy',
    },
  },
  {
    name: 'development server on localhost, no launcher visit',
    url: 'http://localhost:8001/pages/search.html',
    expect: { isShellApp: false, isFileProtocol: false, isLocalDev: true, auth: DEV_AUTH, proxy: DEV_PROXY },
  },
  {
    name: 'development server on 127.0.0.1, no launcher visit',
    url: 'http://127.0.0.1:8001/pages/search.html',
    expect: { isShellApp: false, isFileProtocol: false, isLocalDev: true, auth: DEV_AUTH, proxy: DEV_PROXY },
  },
  {
    name: 'development server after the launcher in the same tab',
    url: 'http://localhost:8001/pages/search.html',
    session: { kavel_app_tool: '1' },
    expect: {
      isShellApp: false,
      isFileProtocol: false,
      isLocalDev: true,
      auth: PRODUCTION + '/api/auth',
      proxy: PRODUCTION + '/api/proxy',
    },
  },
  {
    // What the run command serves: the product server's own pages, on a loopback host.
    name: "the product server's own website",
    url: PRODUCTION + '/pages/search.html',
    expect: { isShellApp: false, isFileProtocol: false, isLocalDev: false, auth: '/api/auth', proxy: '/api/proxy' },
  },
  {
    name: 'public website',
    url: 'https://tools.example.com/pages/search.html',
    expect: { isShellApp: false, isFileProtocol: false, isLocalDev: false, auth: '/api/auth', proxy: '/api/proxy' },
  },
  {
    name: 'public website after the launcher in the same tab',
    url: 'https://tools.example.com/pages/search.html',
    session: { kavel_app_tool: '1' },
    expect: {
      isShellApp: false,
      isFileProtocol: false,
      isLocalDev: false,
      auth: PRODUCTION + '/api/auth',
      proxy: PRODUCTION + '/api/proxy',
    },
  },
];

for (const env of ENVIRONMENTS) {
  test(`environment: ${env.name}`, async () => {
    const { page, ...seen } = await runtimeAt(env.url, { sessionStorage: env.session });
    assert.deepEqual(seen, env.expect);
    assert.deepEqual(page.errors, []);
    page.close();
  });
}

const SHELL_MARKERS = [
  {
    name: 'bridge global __QUORVEX__',
    url: 'https://tools.example.com/pages/x.html',
    globals: { __QUORVEX__: {} },
    shell: true,
  },
  {
    name: 'bridge global __QUORVEX_INTERNALS__',
    url: 'https://tools.example.com/pages/x.html',
    globals: { __QUORVEX_INTERNALS__: {} },
    shell: true,
  },
  {
    name: 'user-agent marker',
    url: 'https://tools.example.com/pages/x.html',
    userAgent: 'Mozilla/5.0 AppleWebKit Quorvex/0.1.0',
    shell: true,
  },
  { name: 'custom scheme', url: 'quorvex://localhost/pages/x.html', shell: true },
  { name: 'shell host name over HTTP', url: 'http://quorvex.localhost/pages/x.html', shell: true },
  { name: 'a similar host name is not the shell', url: 'http://myquorvex.localhost/pages/x.html', shell: false },
  {
    name: 'lower-case marker word in the user agent is not the shell',
    url: 'https://tools.example.com/pages/x.html',
    userAgent: 'Mozilla/5.0 quorvex',
    shell: false,
  },
  { name: 'no marker', url: 'https://tools.example.com/pages/x.html', shell: false },
];

for (const marker of SHELL_MARKERS) {
  test(`shell test: ${marker.name}`, async () => {
    const { page, isShellApp } = await runtimeAt(marker.url, { globals: marker.globals, userAgent: marker.userAgent });
    assert.equal(isShellApp, marker.shell);
    page.close();
  });
}

test('the session flag is read on every call, the environment flags only once', async () => {
  const { page } = await runtimeAt('http://localhost:8001/pages/search.html');
  const runtime = page.window.KavelRuntime;
  assert.equal(runtime.proxyApiBase(), DEV_PROXY);
  page.sessionStorage.setItem('kavel_app_tool', '1');
  assert.equal(runtime.useProductionApi(), true);
  assert.equal(runtime.proxyApiBase(), PRODUCTION + '/api/proxy');
  page.close();
});

test('the production origin is the build setting, filled into the runtime and config.js', async () => {
  const { page } = await runtimeAt('quorvex://localhost/pages/search.html');
  assert.equal(page.window.KavelRuntime.productionOrigin, PRODUCTION);
  page.close();
  for (const file of ['config.js', 'assets/js/app-runtime.js']) {
    const text = fs.readFileSync(path.join(PAGE_SET, file), 'utf8');
    assert.ok(!text.includes('@QUORVEX_PRODUCTION_ORIGIN@'), `${file} has the origin filled in`);
  }
});

// The HTTPS upgrade part that the home, diagnosis, SCADA and user-centre pages
// run first in their head.
const UPGRADE_SNIPPET = assembleText(
  fs.readFileSync(path.join(ROOT, 'page-parts', 'https-upgrade.html'), 'utf8'),
  'page-parts/https-upgrade.html',
);

const UPGRADES = [
  {
    url: 'http://tools.example.com/pages/index.html?x=1#top',
    to: 'https://tools.example.com/pages/index.html?x=1#top',
  },
  { url: 'https://tools.example.com/pages/index.html', to: null },
  { url: 'quorvex://localhost/pages/index.html', to: null },
  { url: 'http://localhost:8001/pages/index.html', to: null },
  { url: 'http://127.0.0.1:8001/pages/index.html', to: null },
  { url: 'http://quorvex.localhost/pages/index.html', to: null },
  { url: 'file://' + path.join(PAGE_SET, 'pages', 'index.html'), to: null },
];

for (const { url, to } of UPGRADES) {
  test(`HTTPS upgrade snippet at ${url}`, async () => {
    const page = await loadPage({ url, head: UPGRADE_SNIPPET });
    assert.deepEqual(page.navigations, to ? [{ url: to, replace: true }] : []);
    page.close();
  });
}
