// What the diagnosis browser tests share: the real quorvex-server whose proxy
// talks to a fake Qwen upstream (the page sends its reports to Qwen), one
// Chromium whose development service origins are routed to that server (the
// pages on a loopback host call them), members registered through the real
// account service, and the page as a user sees it.
'use strict';

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { startServer, serverBinary } = require('../helpers/server.js');
const { launchBrowser, recordDialogsAndErrors } = require('../helpers/browser.js');
const { startFakeUpstream } = require('../helpers/fake-upstream.js');
const { builtProductionOrigin, originsResolvedTo, DEVELOPMENT_ACCOUNT_ORIGIN } = require('../helpers/routing.js');

const ROOT = path.resolve(__dirname, '..', '..', '..');
const SHOTS = path.join(ROOT, 'test-results', 'diagnosis');
const DEVELOPMENT_PROXY_ORIGIN = 'http://127.0.0.1:5002';
const { registerAccount } = require('../helpers/accounts');
const PAGES = { zh: '/pages/electricity-analysis.html', en: '/pages/en/en_electricity-analysis.html' };

let accounts = 0;

async function openDiagnosisSite() {
  const qwen = await startFakeUpstream();
  const server = await startServer({
    trialMembership: true,
    env: { QUORVEX_DASHSCOPE_BASE_URL: qwen.baseUrl, QUORVEX_DASHSCOPE_API_KEY: 'test-dashscope-key' },
  });
  // The development services, and the production origin that tabs which came
  // through the launcher call, are the test server (at the network level, so
  // the browser's cache stays on).
  const origins = [DEVELOPMENT_ACCOUNT_ORIGIN, DEVELOPMENT_PROXY_ORIGIN, builtProductionOrigin('ai_proxy.js')];
  const browser = await launchBrowser({ args: [originsResolvedTo(server, origins)] });

  return {
    server,
    browser,
    qwen,

    async newMember() {
      accounts += 1;
      return registerAccount(server.origin, { email: `pq-${process.pid}-${accounts}@plant.example` });
    },

    revokeMembership(email) {
      execFileSync(serverBinary(), ['admin', 'revoke-member', email, '--data', server.dataDir]);
    },

    // A tab on the diagnosis page of `lang`, signed in as `user` (or signed out),
    // recording alerts; `appMode` makes it a tab that came through the launcher;
    // `prepare(page)` runs just before the diagnosis page is opened.
    async open(lang, user, { width = 1280, height = 800, appMode = false, prepare } = {}) {
      const page = await browser.newPage();
      await page.setViewportSize({ width, height });
      recordDialogsAndErrors(page);
      await page.goto(server.origin + '/pages/app.html?session-setup');
      await page.evaluate(
        ({ record, app }) => {
          localStorage.clear();
          sessionStorage.clear();
          if (record) {
            localStorage.setItem('kavel_auth_token', record.token);
            localStorage.setItem('kavel_auth_user', JSON.stringify(record));
          }
          if (app) sessionStorage.setItem('kavel_app_tool', '1');
          else sessionStorage.removeItem('kavel_app_tool');
        },
        { record: user || null, app: appMode },
      );
      if (prepare) await prepare(page);
      await page.goto(server.origin + PAGES[lang] + (appMode ? '?from=app' : ''));
      return page;
    },

    async close() {
      await browser.close();
      await server.stop();
      await qwen.stop();
    },
  };
}

// Waits until the page's start-up has run (slider icons placed, charts built).
async function pageReady(page) {
  await page.waitForFunction(
    () =>
      document.getElementById('ph-slider-icon') &&
      window.KavelApp &&
      window.KavelApp.charts &&
      window.KavelApp.charts.available === true,
  );
}

async function moveSlider(page, key, value) {
  await page.evaluate(
    ({ key, value }) => {
      const slider = document.getElementById(key + '-slider');
      slider.value = String(value);
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    },
    { key, value },
  );
}

// The three charts as Chart.js holds them.
function chartState() {
  const charts = window.KavelApp.charts;
  const first = (chart) => chart.data.datasets[0];
  return {
    radar: first(charts.waterChart).data.map((x) => Math.round(x * 100) / 100),
    bars: first(charts.barChart).data.map((x) => Math.round(x * 100) / 100),
    barColours: first(charts.barChart).backgroundColor,
    doughnut: first(charts.pieChart).data,
    yMin: charts.barChart.scales.y.min,
    yMax: charts.barChart.scales.y.max,
  };
}

async function screenshot(page, name, { fullPage = true } = {}) {
  fs.mkdirSync(SHOTS, { recursive: true });
  const file = path.join(SHOTS, name + '.png');
  await page.screenshot({ path: file, fullPage });
  return file;
}

module.exports = { openDiagnosisSite, pageReady, moveSlider, chartState, screenshot, PAGES };
