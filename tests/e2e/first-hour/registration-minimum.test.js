// The registration form and the account service agree on the shortest
// password: the page refuses seven characters with the service's number (8)
// before asking it, in both languages, and eight characters get through to
// the real service, which accepts them. The error stays where it is until the
// next try, so the form does not jump under the pointer.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openSite, newEmail } = require('../auth/support.js');
const { saveScreenshot } = require('../helpers/browser.js');

const LANGUAGES = [
  { language: 'zh', page: '/pages/login.html', tooShort: '密码长度至少8位', done: '注册成功！请登录' },
  {
    language: 'en',
    page: '/pages/en/en_login.html',
    tooShort: 'Password must be at least 8 characters',
    done: 'Registration successful! Please log in',
  },
];

async function fillRegistration(page, email, password) {
  await page.click('#registerTab');
  await page.fill('#registerEmail', email);
  await page.fill('#registerPassword', password);
  await page.fill('#registerPasswordConfirm', password);
}

test('registration: the shortest password the page accepts is the one the service accepts', async (t) => {
  const site = await openSite();
  t.after(() => site.close());

  for (const c of LANGUAGES) {
    await t.test(c.language, async () => {
      const page = await site.newTab();
      await page.goto(site.url(c.page));
      const registrations = [];
      page.on('request', (request) => {
        if (request.url().endsWith('/api/auth/register')) registrations.push(request.url());
      });

      await page.clock.install();
      await fillRegistration(page, newEmail('short-' + c.language), 'Kx7-mWq');
      await page.click('#registerBtn');
      await page.waitForSelector('#message.error.show');
      assert.equal(await page.textContent('#message'), c.tooShort);
      // The error holds still while the user goes to fix the field: nothing under the pointer moves.
      const field = await page.locator('#registerPassword').boundingBox();
      await page.clock.runFor(30000);
      assert.equal(await page.isVisible('#message.error.show'), true, 'the error is still there');
      assert.deepEqual(await page.locator('#registerPassword').boundingBox(), field);
      assert.deepEqual(registrations, [], 'seven characters are refused without asking the service');
      await saveScreenshot(page, `first-hour-11-registration-minimum-${c.language}`);

      const answered = page.waitForResponse((response) => response.url().endsWith('/api/auth/register'));
      await page.fill('#registerPassword', 'Kx7-mWq2');
      await page.fill('#registerPasswordConfirm', 'Kx7-mWq2');
      await page.click('#registerBtn');
      const answer = await answered;
      assert.equal(answer.status(), 200, await answer.text());
      await page.waitForSelector('#message.success.show');
      assert.equal(await page.textContent('#message'), c.done);
      assert.deepEqual(page.pageErrors, []);
    });
  }
});
