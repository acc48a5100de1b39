// Screenshots of the account pages (test-results/auth/) at a desktop and a
// phone size, taken with real data from the service. Each page must fit the
// phone's width: nothing may stick out sideways.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openSite, screenshot, newEmail } = require('./support.js');

const SIZES = [
  { width: 1280, height: 800 },
  { width: 390, height: 844 },
];

async function assertFitsWidth(page) {
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `the page is ${overflow}px wider than the window`);
}

async function shoot(page, name, size) {
  await page.setViewportSize(size);
  await assertFitsWidth(page);
  await screenshot(page, `${name}-${size.width}x${size.height}`);
}

test('account page screenshots', async (t) => {
  const website = await openSite({ appMode: false });
  const app = await openSite();
  t.after(async () => {
    await website.close();
    await app.close();
  });

  await t.test('log-in pages', async () => {
    for (const size of SIZES) {
      const page = await website.newTab();
      await page.setViewportSize(size);
      await page.goto(website.url('/pages/login.html'));
      await shoot(page, 'login-zh', size);
      await page.click('#registerTab');
      await shoot(page, 'login-zh-register', size);
      await page.goto(website.url('/pages/en/en_login.html'));
      await shoot(page, 'login-en', size);
      await page.click('#forgotPasswordLink');
      await shoot(page, 'login-en-reset-dialog', size);

      const appTab = await app.newTab();
      await appTab.setViewportSize(size);
      await appTab.goto(app.url('/pages/login.html'));
      await appTab.waitForLoadState('load');
      assert.equal(await appTab.textContent('.login-header h1'), 'Quorvex');
      await shoot(appTab, 'login-zh-app', size);
      assert.deepEqual([...page.pageErrors, ...appTab.pageErrors], []);
    }
  });

  await t.test('user centres and the membership page', async () => {
    const user = await app.register({
      email: newEmail('screens'),
      username: 'substation-7',
      nickname: '配电值班员',
      phone: '13912345678',
    });
    for (const size of SIZES) {
      const page = await app.newTab();
      await app.signIn(page, user);
      await page.setViewportSize(size);

      await page.goto(app.url('/pages/user_web.html'));
      await page.waitForSelector('#memberStatus.member-status--inactive');
      await shoot(page, 'user-center-zh', size);
      if (size.width < 600) {
        await page.click('#mobile-menu-toggle');
        assert.equal(await page.isVisible('#mobileUserName'), true);
        await shoot(page, 'user-center-zh-menu', size);
        await page.click('#mobile-menu-toggle');
      }
      await page.click('#btnEditProfile');
      await shoot(page, 'user-center-zh-edit-dialog', size);

      await page.goto(app.url('/pages/en/en_user_web.html'));
      await page.waitForSelector('#memberStatus.member-status--inactive');
      await shoot(page, 'user-center-en', size);

      await page.goto(app.url('/pages/member.html?redirect=' + encodeURIComponent(app.url('/pages/search.html'))));
      assert.equal(await page.isVisible('#memberBanner'), true);
      await shoot(page, 'member', size);
      assert.deepEqual(page.pageErrors, []);
    }
  });
});
