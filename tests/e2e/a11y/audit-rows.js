// What the accessibility audits share: one real quorvex-server and one
// Chromium for a test file (accounts made through the real account service,
// one with a membership), and the runner that turns a table of pages into
// tests. Each row is audited at a desktop and a phone size; a row passes when
// axe finds nothing beyond the exceptions it lists, and each exception must
// still match something, so the list cannot go stale.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { openSite, newEmail } = require('../auth/support.js');
const { routeOriginTo } = require('../helpers/routing.js');
const { auditPage, formatViolations } = require('../helpers/axe.js');

const DESKTOP = { width: 1280, height: 800 };
const PHONE = { width: 390, height: 844 };
// The pages on a loopback host call the development proxy; it is the test server.
const DEVELOPMENT_PROXY_ORIGIN = 'http://127.0.0.1:5002';

/*
 * One row per page and state:
 *   path     the address below the server's origin;
 *   account  'member' or 'non-member' to be signed in first (a page behind
 *            the access gate needs one), none to stay logged out;
 *   ready    a selector, or a function run in the page, to wait for before
 *            the audit (the page has filled in);
 *   prepare  what the user does before the audit (open a dialog, …);
 *   sizes    the window sizes (both by default);
 *   exceptions  findings that stay, each with its reason (see helpers/axe.js).
 */
function auditRows(rows) {
  let site;
  const accounts = {};

  before(async () => {
    site = await openSite({ appMode: false });
    await routeOriginTo(site.browser, DEVELOPMENT_PROXY_ORIGIN, site.server);
    accounts['non-member'] = await site.register({ email: newEmail('a11y-visitor'), nickname: '巡检员' });
    // The pages ask the account service for the record again, so the grant shows.
    const memberEmail = newEmail('a11y-member');
    accounts.member = await site.register({ email: memberEmail, nickname: '配电值班员', phone: '13912345678' });
    site.grantMembership(memberEmail);
  });

  after(async () => {
    if (site) await site.close();
  });

  async function openRow(row, size) {
    const page = await site.newTab();
    await page.setViewportSize(size);
    if (row.account) {
      await site.signIn(page, accounts[row.account]);
    }
    // A row that names its ready state waits for that, not for every picture
    // and video of the page to finish loading.
    await page.goto(site.url(row.path), { waitUntil: row.ready ? 'domcontentloaded' : 'load' });
    if (typeof row.ready === 'function') await page.waitForFunction(row.ready);
    else if (row.ready) await page.waitForSelector(row.ready);
    if (row.prepare) await row.prepare(page);
    return page;
  }

  for (const row of rows) {
    test(`${row.name} passes the accessibility audit`, async (t) => {
      const exceptions = row.exceptions ?? [];
      const used = new Set();
      for (const size of row.sizes ?? [DESKTOP, PHONE]) {
        await t.test(`at ${size.width}x${size.height}`, async () => {
          const page = await openRow(row, size);
          try {
            const result = await auditPage(page, { exceptions });
            result.usedExceptions.forEach((exception) => used.add(exception));
            const where = `${row.path} at ${size.width}x${size.height}`;
            assert.equal(result.violations.length, 0, `${where}:\n${formatViolations(result.violations)}`);
            assert.deepEqual(page.pageErrors, []);
          } finally {
            await page.close();
          }
        });
      }
      // An exception that no longer matches anything has outlived its finding.
      const stale = exceptions.filter((exception) => !used.has(exception)).map((exception) => exception.reason);
      assert.deepEqual(stale, [], 'exceptions that match nothing any more: remove them');
    });
  }
}

module.exports = { auditRows, DESKTOP, PHONE };
