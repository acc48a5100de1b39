// The installable-app layer in Chromium against the real server: the service
// worker registers for "/pages/", and after one online visit the launcher
// opens with the network gone; service calls and config.js never enter the cache.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('./helpers/server');
const { launchBrowser, openPage, saveScreenshot } = require('./helpers/browser');

let server;
let browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser({ serviceWorkers: 'allow' });
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.stop();
});

test("after one online visit the launcher opens offline from the service worker's cache", async () => {
  const page = await openPage(browser, server.origin + '/pages/app.html', { width: 1280, height: 800 });
  try {
    const scope = await page.evaluate(async () => (await navigator.serviceWorker.ready).scope);
    assert.equal(scope, server.origin + '/pages/');
    // The worker takes control at activation; the next load goes through it and fills the cache.
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    await page.reload({ waitUntil: 'load' });
    await page.evaluate(async () => {
      await fetch('../config.js?v=1');
      await fetch('../api/auth/me').catch(() => {});
    });
    const cached = await page.waitForFunction(async () => {
      const keys = await (await caches.open('quorvex-pwa-v1')).keys();
      const paths = keys.map((request) => new URL(request.url).pathname);
      return paths.includes('/pages/app.html') && paths.includes('/assets/images/Hero_page.png') && paths;
    });
    const paths = await cached.jsonValue();
    assert.ok(!paths.some((p) => p.includes('/api/')), 'no service call is cached');
    assert.ok(!paths.some((p) => p.endsWith('config.js')), 'config.js is not cached');

    await browser.setOffline(true);
    await page.reload({ waitUntil: 'load' });
    const shown = await page.evaluate(() => ({
      cards: document.querySelectorAll('.app-launcher-card').length,
      heroLoaded: document.querySelector('.app-launcher-hero').naturalWidth,
      online: navigator.onLine,
    }));
    assert.deepEqual(shown, { cards: 4, heroLoaded: 1586, online: false });
    const apiCall = await page.evaluate(() =>
      fetch('../api/auth/me').then(
        () => 'answered',
        () => 'network error',
      ),
    );
    assert.equal(apiCall, 'network error', 'offline, service calls fail instead of being answered from a cache');
    await saveScreenshot(page, 'launcher-chromium-offline');
  } finally {
    await browser.setOffline(false);
    await page.close();
  }
});
