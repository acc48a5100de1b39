// What the website browser tests share: the real quorvex-server (its proxy
// pointed at a fake Qwen upstream, optionally with an e-mail service whose
// API is a stand-in served here), a Chromium whose tabs are plain website
// visits (the loopback development services and the production origin are
// sent on to the test server), members registered through the real account
// service, the server's submissions and outbox, and screenshots.
'use strict';

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { startServer } = require('../helpers/server.js');
const { launchBrowser, recordDialogsAndErrors } = require('../helpers/browser.js');
const { startFakeUpstream } = require('../helpers/fake-upstream.js');
const { builtProductionOrigin, originsResolvedTo, DEVELOPMENT_ACCOUNT_ORIGIN } = require('../helpers/routing.js');

const ROOT = path.resolve(__dirname, '..', '..', '..');
const SHOTS = path.join(ROOT, 'test-results', 'site');
const DEVELOPMENT_PROXY_ORIGIN = 'http://127.0.0.1:5002';
const PASSWORD = 'Amber-Falcon-7421';
const TEMPLATES = {
  investor: 'tpl_investor',
  applicant: 'tpl_applicant',
  university: 'tpl_university',
  openDay: 'tpl_open_day',
  waterReserve: 'tpl_reserve',
  monitorTrial: 'tpl_trial',
  platformJoin: 'tpl_join',
};

// A stand-in for the e-mail service's send API: records each request's JSON
// and answers 200 "OK" (or the status set by `answerWith`).
function startEmailStandIn() {
  const requests = [];
  let status = 200;
  const server = http.createServer((request, response) => {
    response.setHeader('Access-Control-Allow-Origin', '*');
    response.setHeader('Access-Control-Allow-Headers', 'Content-Type');
    response.setHeader('Access-Control-Allow-Methods', 'POST, OPTIONS');
    if (request.method === 'OPTIONS') return response.writeHead(204).end();
    let body = '';
    request.on('data', (chunk) => {
      body += chunk;
    });
    request.on('end', () => {
      requests.push({ path: request.url, body: JSON.parse(body || '{}') });
      response.writeHead(status, { 'Content-Type': 'text/plain' }).end(status === 200 ? 'OK' : 'refused');
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        origin: `http://127.0.0.1:${server.address().port}`,
        requests,
        answerWith: (next) => {
          status = next;
        },
        stop: () => new Promise((done) => server.close(done)),
      });
    });
  });
}

let accounts = 0;

async function openWebsite({ email = false } = {}) {
  const qwen = await startFakeUpstream();
  const emailApi = email ? await startEmailStandIn() : null;
  const env = { QUORVEX_DASHSCOPE_BASE_URL: qwen.baseUrl, QUORVEX_DASHSCOPE_API_KEY: 'test-dashscope-key' };
  if (emailApi) {
    Object.assign(env, {
      QUORVEX_EMAILJS_PUBLIC_KEY: 'pk_site_test',
      QUORVEX_EMAILJS_SERVICE_ID: 'svc_site_test',
      QUORVEX_EMAILJS_RECIPIENT_EMAIL: 'forms@kavel.example',
      QUORVEX_EMAILJS_API_ORIGIN: emailApi.origin,
      QUORVEX_EMAILJS_TEMPLATES: JSON.stringify(TEMPLATES),
    });
  }
  const server = await startServer({ trialMembership: true, env });
  // The production origin and the development services are the test server
  // (at the network level, so the browser's cache stays on).
  const origins = [builtProductionOrigin('authing-auth.js'), DEVELOPMENT_ACCOUNT_ORIGIN, DEVELOPMENT_PROXY_ORIGIN];
  const browser = await launchBrowser({ args: [originsResolvedTo(server, origins)] });

  return {
    server,
    browser,
    qwen,
    emailApi,
    url: (pagePath) => server.origin + pagePath,

    async newMember() {
      accounts += 1;
      const response = await fetch(server.origin + '/api/auth/register', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({
          username: null,
          phone: null,
          nickname: '值班员' + accounts,
          password: PASSWORD,
          email: `site-${process.pid}-${accounts}@visitor.example`,
        }),
      });
      const answer = await response.json();
      if (!answer.success) throw new Error('registration refused: ' + answer.error);
      return answer.user;
    },

    // A tab at the given size, signed in as `user` when given, recording alerts.
    async newTab({ user = null, width = 1280, height = 800 } = {}) {
      const page = await browser.newPage();
      await page.setViewportSize({ width, height });
      recordDialogsAndErrors(page);
      await page.goto(server.origin + '/pages/member.html');
      await page.evaluate((record) => {
        localStorage.clear();
        if (record) {
          localStorage.setItem('kavel_auth_token', record.token);
          localStorage.setItem('kavel_auth_user', JSON.stringify(record));
        }
      }, user);
      return page;
    },

    // Rows of the server's submissions table, oldest first.
    submissions() {
      const database = path.join(server.dataDir, 'quorvex.db');
      const out = execFileSync(
        'sqlite3',
        ['-json', database, 'SELECT form, fields_json, original_file_name FROM submissions ORDER BY id'],
        { encoding: 'utf8' },
      );
      return out.trim() ? JSON.parse(out).map((row) => ({ ...row, fields: JSON.parse(row.fields_json) })) : [];
    },

    outboxCount() {
      const outbox = path.join(server.dataDir, 'outbox');
      return fs.existsSync(outbox) ? fs.readdirSync(outbox).length : 0;
    },

    async close() {
      await browser.close();
      await server.stop();
      await qwen.stop();
      if (emailApi) await emailApi.stop();
    },
  };
}

// Waits until the page has raised `count` alerts in all.
async function alertsReach(page, count) {
  while (page.alerts.length < count) await page.waitForEvent('dialog', { timeout: 10000 });
  return page.alerts;
}

async function screenshot(page, name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  const file = path.join(SHOTS, name + '.png');
  await page.screenshot({ path: file, fullPage: true, animations: 'disabled' });
  return file;
}

module.exports = { openWebsite, alertsReach, screenshot, TEMPLATES, SHOTS };
