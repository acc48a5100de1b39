// The launcher's account entry in Chromium against the real account service:
// it names who is logged in and leads to the user centre and the membership
// page; its log-out (and the shell menu's "#logout") ends the session on the
// service and clears the stored session and conversation, as the pages'
// log-out does. Nobody logged in: it offers log-in.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openSite, newEmail } = require('../auth/support.js');
const { saveScreenshot } = require('../helpers/browser.js');
const { auditPage, formatViolations } = require('../helpers/axe.js');

const APP_MODE_VIEWPORT = { rule: 'meta-viewport', target: 'meta[name="viewport"]', reason: 'the app look' };

async function sessionAnswers(site, token) {
  const response = await fetch(site.origin + '/api/auth/me', { headers: { Authorization: 'Bearer ' + token } });
  return response.status;
}

function stored(page) {
  return page.evaluate(() =>
    ['kavel_auth_token', 'kavel_auth_user', 'chatHistory', 'chatHistoryOwner'].filter(
      (key) => localStorage.getItem(key) !== null,
    ),
  );
}

test("the launcher's account entry", async (t) => {
  const site = await openSite({ trialMembership: true });
  t.after(() => site.close());

  async function signedInLauncher(nickname, hash = '') {
    const user = await site.register({ email: newEmail('launcher'), nickname });
    const page = await site.newTab();
    await page.goto(site.url('/pages/app.html'));
    await site.signIn(page, user);
    await page.evaluate(() => {
      localStorage.setItem('chatHistory', JSON.stringify([{ role: 'user', content: '谐波' }]));
      localStorage.setItem('chatHistoryOwner', 'someone');
    });
    await page.goto(site.url('/pages/app.html' + hash));
    return { user, page };
  }

  await t.test('it names who is logged in and leads to the user centre and membership', async () => {
    const { user, page } = await signedInLauncher('值班员小王');
    await page.waitForFunction(() => document.getElementById('app-account-name').textContent === '值班员小王');
    await page.click('#app-account-button');
    assert.equal(await page.textContent('#app-account-who'), '已登录：值班员小王');
    assert.deepEqual(
      await page.$$eval('#app-account-member-links a', (links) =>
        links.map((a) => [a.textContent, a.getAttribute('href')]),
      ),
      [
        ['用户中心', 'user_web.html?from=app'],
        ['会员', 'member.html?from=app'],
      ],
    );
    assert.equal(await page.isVisible('#app-account-login'), false);
    await saveScreenshot(page, 'first-hour-2-launcher-account');
    const audit = await auditPage(page, { exceptions: [APP_MODE_VIEWPORT] });
    assert.deepEqual(audit.violations, [], formatViolations(audit.violations));

    await page.click('text=用户中心');
    await page.waitForURL((url) => url.pathname === '/pages/user_web.html');
    assert.equal(await sessionAnswers(site, user.token), 200);
    assert.deepEqual(page.pageErrors, []);
  });

  await t.test('its log-out ends the session on the service and clears session and conversation', async () => {
    const { user, page } = await signedInLauncher('夜班');
    await page.click('#app-account-button');
    await page.click('#app-account-logout');
    await page.waitForSelector('#app-account-status:has-text("已退出登录")');
    assert.deepEqual(await stored(page), []);
    assert.equal(await sessionAnswers(site, user.token), 401);
    assert.equal(await page.textContent('#app-account-name'), '未登录');
    assert.equal(await page.isVisible('#app-account-login'), true);
  });

  await t.test('"#logout" (the shell\'s Account menu) logs out the same way', async () => {
    const { user, page } = await signedInLauncher('早班', '#logout');
    await page.waitForSelector('#app-account-status:has-text("已退出登录")');
    assert.deepEqual(await stored(page), []);
    assert.equal(await sessionAnswers(site, user.token), 401);
    assert.equal(new URL(page.url()).hash, '', 'a reload does not log out again');
  });
});
