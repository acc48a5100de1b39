// The website's pages under the server's content security policy: every page
// of the page set loads without a single policy violation, and no other
// origin can frame them.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { startServer } = require('../helpers/server');
const { launchBrowser } = require('../helpers/browser');
const { ROOT } = require('../helpers/built-programs');

function htmlPages(folder, prefix) {
  return fs.readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    if (entry.isDirectory()) return htmlPages(path.join(folder, entry.name), `${prefix}${entry.name}/`);
    return entry.name.endsWith('.html') ? [`${prefix}${entry.name}`] : [];
  });
}

test('page security', async (t) => {
  const server = await startServer({ trialMembership: true });
  // What is checked is what the server sends for each page, so the
  // installable app's worker stays refused (as launchBrowser does by default):
  // once it controls /pages/ it answers from its cache instead.
  const browser = await launchBrowser({ serviceWorkers: 'block' });
  t.after(async () => {
    await browser.close();
    await server.stop();
  });

  await t.test('every page loads without a policy violation', async () => {
    const pages = htmlPages(path.join(ROOT, 'app-dist', 'pages'), '/pages/');
    assert.ok(pages.length >= 5, pages.join(', '));
    const page = await browser.newPage();
    // Reported to the test as they happen, so a page that moves on by itself
    // (a redirect to the log-in page, say) cannot take its violations along.
    const violations = [];
    await page.exposeBinding('__reportViolation', (source, text) => violations.push(text));
    await page.addInitScript(() => {
      document.addEventListener('securitypolicyviolation', (event) => {
        window.__reportViolation(`${event.violatedDirective} ${event.blockedURI} ${event.sample}`);
      });
    });
    for (const address of pages) {
      violations.length = 0;
      // The server's answer for the page itself, taken from the response event:
      // a gated page sends a logged-out visitor on to the log-in page while it
      // loads, and goto() can then come back without the first page's response.
      const url = server.origin + address;
      const answered = page.waitForResponse(
        (candidate) => candidate.url() === url && candidate.request().isNavigationRequest(),
      );
      await page.goto(url, { waitUntil: 'networkidle' });
      const response = await answered;
      const headers = response.headers();
      assert.match(headers['content-security-policy'], /frame-ancestors 'self'/, address);
      assert.equal(headers['x-frame-options'], 'SAMEORIGIN', address);
      await page.waitForLoadState('networkidle');
      assert.deepEqual(violations, [], address);
    }
    await page.close();
  });

  await t.test('another origin cannot frame the log-in page', async () => {
    const page = await browser.newPage();
    const blocked = page.waitForEvent('console', (message) => /frame-ancestors/.test(message.text()));
    await page.setContent(`<iframe src="${server.origin}/pages/login.html"></iframe>`);
    await blocked;
    const frame = page.frames().find((f) => f !== page.mainFrame());
    assert.ok(frame);
    assert.equal(await frame.evaluate(() => document.getElementById('loginIdentifier')).catch(() => null), null);
    await page.close();
  });
});
