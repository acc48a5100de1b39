// What the account browser tests share: the real quorvex-server with a fresh
// database, a Chromium whose pages use that server as their production account
// service, the gate fixture pages, accounts made through the real service, and
// the mails the server writes to its outbox.
'use strict';

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { startServer, serverBinary } = require('../helpers/server.js');
const { launchBrowser, recordDialogsAndErrors } = require('../helpers/browser.js');
const { gatePage } = require('../../auth-fixtures/gate-pages.js');
const {
  routeOriginTo,
  routeProductionOriginTo,
  startTabsInAppMode,
  DEVELOPMENT_ACCOUNT_ORIGIN,
} = require('../helpers/routing.js');

const ROOT = path.resolve(__dirname, '..', '..', '..');
const SHOTS = path.join(ROOT, 'test-results', 'auth');
const { TEST_PASSWORD: PASSWORD, registerAccount } = require('../helpers/accounts');

/*
 * By default every tab is a session that came through the launcher, so the
 * pages use the production account service, as in the desktop client;
 * appMode false leaves them plain tabs of a development host, which use the
 * loopback account service. The page set was built for the default
 * production origin; requests to it, and to the development account service,
 * are sent on to the test server's own port, the one thing a build for this
 * origin would change. The gate fixture pages (tests/auth-fixtures/) are
 * answered as if they were part of the page set.
 */
async function openSite({ trialMembership = false, appMode = true } = {}) {
  const server = await startServer({ trialMembership });
  const browser = await launchBrowser();

  if (appMode) await startTabsInAppMode(browser);
  // The session client carries the production origin inline.
  const production = await routeProductionOriginTo(browser, server, 'authing-auth.js');
  await routeOriginTo(browser, DEVELOPMENT_ACCOUNT_ORIGIN, server);
  await browser.route(
    (url) => url.origin === server.origin && gatePage(url.pathname) !== null,
    (route) =>
      route.fulfill({ status: 200, contentType: 'text/html', body: gatePage(new URL(route.request().url()).pathname) }),
  );

  // A new tab clears the shared local storage from an empty document of the
  // server's origin, rather than from a whole page of the set loaded for that.
  const blankPage = server.origin + '/tests/blank.html';
  await browser.route(blankPage, (route) =>
    route.fulfill({
      status: 200,
      contentType: 'text/html',
      body: '<!DOCTYPE html><html lang="en"><title>blank</title></html>',
    }),
  );

  const site = {
    server,
    browser,
    origin: server.origin,
    productionOrigin: production,
    url: (pagePath) => server.origin + pagePath,

    // A new tab, logged out (the tabs share one local storage), that records
    // alerts (and accepts them) and uncaught errors.
    async newTab() {
      const page = await browser.newPage();
      recordDialogsAndErrors(page);
      await page.goto(blankPage);
      await page.evaluate(() => localStorage.clear());
      return page;
    },

    // Registers through the real account service; resolves with the answer's user (token included).
    register(fields) {
      return registerAccount(server.origin, fields);
    },

    // Stores a session the way the session client does after a log-in.
    async signIn(page, user) {
      await page.evaluate((record) => {
        localStorage.setItem('kavel_auth_token', record.token);
        localStorage.setItem('kavel_auth_user', JSON.stringify(record));
      }, user);
    },

    grantMembership(email) {
      execFileSync(serverBinary(), ['admin', 'grant-member', email, '--days', '30', '--data', server.dataDir]);
    },

    // The text bodies of the mails in the outbox, oldest first.
    outboxMails() {
      const outbox = path.join(server.dataDir, 'outbox');
      if (!fs.existsSync(outbox)) return [];
      return fs
        .readdirSync(outbox)
        .sort()
        .map((name) => {
          const message = fs.readFileSync(path.join(outbox, name), 'utf8');
          const [headers, ...body] = message.split('\r\n\r\n');
          const encoded = body.join('\r\n\r\n');
          return {
            headers,
            text: /Content-Transfer-Encoding: base64/i.test(headers)
              ? Buffer.from(encoded, 'base64').toString('utf8')
              : encoded,
          };
        });
    },

    async close() {
      await browser.close();
      await server.stop();
    },
  };
  return site;
}

async function screenshot(page, name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  const file = path.join(SHOTS, name + '.png');
  await page.screenshot({ path: file, fullPage: true, animations: 'disabled' });
  return file;
}

function pathOf(page) {
  return new URL(page.url()).pathname;
}

function redirectOf(page) {
  return new URL(page.url()).searchParams.get('redirect');
}

let accountNumber = 0;
function newEmail(label) {
  accountNumber += 1;
  return `${label}-${process.pid}-${accountNumber}@accounts.example`;
}

module.exports = { openSite, screenshot, pathOf, redirectOf, newEmail, PASSWORD };
