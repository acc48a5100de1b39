// Debian's Chromium driven by playwright-core, with a fresh profile per launch
// and without any of the browser's own network traffic.
//
//   const browser = await launchBrowser();
//   const page = await openPage(browser, server.origin + "/pages/app.html", { width: 1280, height: 800 });
//   const file = await saveScreenshot(page, "launcher-1280x800");   // test-results/launcher-1280x800.png
//   await browser.close();
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const ROOT = path.resolve(__dirname, '..', '..', '..');
const RESULTS = path.join(ROOT, 'test-results');
const CHROMIUM = '/usr/bin/chromium';
const FLAGS = [
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--disable-quic',
];

// Returns a persistent browser context (its own user-data dir) whose close() also removes the profile.
// `args` adds Chromium switches (a fake microphone or camera, say).
// The installable app's service worker is refused unless `serviceWorkers` is
// "allow" (the offline-app tests): once it controls /pages/ it answers every
// load from its cache and fetches each file again behind it, which doubles
// the requests of a test and keeps the server's own answers out of sight.
async function launchBrowser({
  width = 1280,
  height = 800,
  offline = false,
  args = [],
  serviceWorkers = 'block',
} = {}) {
  if (!fs.existsSync(CHROMIUM)) throw new Error(`${CHROMIUM} is missing: run scripts/bootstrap`);
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM,
    headless: true,
    args: FLAGS.concat(args),
    viewport: { width, height },
    offline,
    serviceWorkers,
  });
  const close = context.close.bind(context);
  context.close = async () => {
    await close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
  };
  return context;
}

// A new tab at the given viewport, opened at url; collects the page's uncaught errors in page.pageErrors.
async function openPage(browser, url, { width = 1280, height = 800, waitUntil = 'load' } = {}) {
  const page = await browser.newPage();
  page.pageErrors = [];
  page.on('pageerror', (error) => page.pageErrors.push(error));
  await page.setViewportSize({ width, height });
  if (url) await page.goto(url, { waitUntil });
  return page;
}

async function saveScreenshot(page, name) {
  fs.mkdirSync(RESULTS, { recursive: true });
  const file = path.join(RESULTS, `${name}.png`);
  await page.screenshot({ path: file });
  return file;
}

// Accepts every alert the page raises, keeping its text in page.alerts, and
// keeps uncaught page errors in page.pageErrors, for the test to check.
function recordDialogsAndErrors(page) {
  page.alerts = [];
  page.pageErrors = [];
  page.on('dialog', (dialog) => {
    page.alerts.push(dialog.message());
    dialog.accept();
  });
  page.on('pageerror', (error) => page.pageErrors.push(error));
  return page;
}

module.exports = { launchBrowser, openPage, saveScreenshot, recordDialogsAndErrors, RESULTS };
