// The website as the run command serves it: the product server's own pages on
// a loopback address (http://127.0.0.1:8080 by default). Such a page is not a
// development page: its log-in goes to its own origin, not to the development
// account service. The test server listens on a free port; the browser
// answers the production origin's requests with the test server's answers,
// so the page's address (and its own origin) is exactly the production origin
// the page set was built with.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startServer } = require('../helpers/server.js');
const { launchBrowser, openPage, saveScreenshot } = require('../helpers/browser.js');
const { registerAccount, TEST_PASSWORD } = require('../helpers/accounts.js');

// The production origin app-dist/assets/js/app-runtime.js was built with.
function builtProductionOrigin() {
  const script = fs.readFileSync(
    path.join(__dirname, '..', '..', '..', 'app-dist', 'assets', 'js', 'app-runtime.js'),
    'utf8',
  );
  return /var PRODUCTION_ORIGIN = "([^"]+)"/.exec(script)[1];
}

// Fulfilled rather than redirected, so the page's origin stays the production one.
async function answerOriginFrom(browser, origin, server) {
  await browser.route(
    (url) => url.origin === origin,
    async (route) => {
      const response = await route.fetch({ url: server.origin + route.request().url().slice(origin.length) });
      await route.fulfill({ response });
    },
  );
}

test('a page served by the production origin logs in on that origin', async (t) => {
  const server = await startServer();
  t.after(() => server.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const production = builtProductionOrigin();
  await answerOriginFrom(browser, production, server);

  const user = await registerAccount(server.origin, { email: 'run-command@example.com' });
  const asked = [];
  browser.on('request', (request) => asked.push(request.url()));

  const page = await openPage(browser, production + '/pages/login.html');
  const answered = page.waitForResponse((response) => response.url().endsWith('/api/auth/login'));
  await page.fill('#loginIdentifier', user.email);
  await page.fill('#loginPassword', TEST_PASSWORD);
  await page.click('#loginBtn');
  const answer = await answered;
  assert.equal(answer.url(), production + '/api/auth/login');
  assert.equal(answer.status(), 200);
  await page.waitForSelector('#message.success.show');
  await saveScreenshot(page, 'first-hour-6-run-command-login');
  assert.deepEqual(
    asked.filter((url) => /:500[12]\//.test(url)),
    [],
    'nothing goes to the development services',
  );
  assert.deepEqual(page.pageErrors, []);
});
