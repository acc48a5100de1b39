// The access gate on the fixture pages, from each folder depth and in both
// variants, against the real account service.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openSite, pathOf, redirectOf, newEmail } = require('./support.js');

const FOLDERS = [
  { folder: '/pages/', login: '/pages/login.html', member: '/pages/member.html', alert: '您需要登录才能访问此功能。' },
  {
    folder: '/pages/en/',
    login: '/pages/en/en_login.html',
    member: '/pages/member.html',
    alert: 'You need to log in to access this feature.',
  },
  {
    folder: '/pages/real_time_electricity_scada/',
    login: '/pages/login.html',
    member: '/pages/member.html',
    alert: '您需要登录才能访问此功能。',
  },
];

test('access gate', async (t) => {
  const site = await openSite();
  t.after(() => site.close());

  for (const { folder, login, alert } of FOLDERS) {
    for (const variant of ['member', 'login']) {
      await t.test(
        `logged out, ${variant} gate in ${folder}: one alert, then the log-in page with the full address`,
        async () => {
          const page = await site.newTab();
          const gated = site.url(`${folder}gate-${variant}.html?tab=2#top`);
          await page.goto(gated);
          await page.waitForURL((url) => url.pathname === login);
          await page.waitForLoadState('load');
          assert.deepEqual(page.alerts, [alert]);
          assert.equal(redirectOf(page), gated);
          await page.close();
        },
      );
    }
  }

  const nonMember = await site.register({ email: newEmail('gate-nonmember') });

  for (const { folder, member } of FOLDERS) {
    await t.test(`non-member at the membership gate in ${folder} is sent to the membership page`, async () => {
      const page = await site.newTab();
      await site.signIn(page, nonMember);
      const gated = site.url(`${folder}gate-member.html`);
      await page.goto(gated);
      await page.waitForURL((url) => url.pathname === member);
      assert.equal(redirectOf(page), gated);
      assert.deepEqual(page.alerts, []);
      await page.close();
    });

    await t.test(
      `non-member at the log-in gate in ${folder} stays: the session is checked, the membership is not`,
      async () => {
        const page = await site.newTab();
        await site.signIn(page, nonMember);
        const answered = page.waitForResponse((response) => response.url().includes('/api/auth/me?_='));
        await page.goto(site.url(`${folder}gate-login.html`), { waitUntil: 'networkidle' });
        assert.equal((await (await answered).json()).user.is_member, false);
        assert.equal(pathOf(page), `${folder}gate-login.html`);
        assert.deepEqual(page.alerts, []);
        await page.close();
      },
    );
  }

  for (const { folder, login } of FOLDERS) {
    for (const variant of ['member', 'login']) {
      await t.test(
        `a revoked session at the ${variant} gate in ${folder} ends: storage cleared, log-in page`,
        async () => {
          const revoked = await site.register({ email: newEmail(`gate-revoked-${variant}`) });
          const page = await site.newTab();
          await site.signIn(page, revoked);
          const logout = await fetch(site.origin + '/api/auth/logout', {
            method: 'POST',
            headers: { Authorization: 'Bearer ' + revoked.token, 'Content-Type': 'application/json' },
          });
          assert.equal(logout.status, 200);
          const ended = page.waitForEvent('dialog');
          await page.goto(site.url(`${folder}gate-${variant}.html`));
          await ended;
          await page.waitForURL((url) => url.pathname === login);
          await page.waitForLoadState('load');
          assert.equal(page.alerts.length, 1);
          assert.deepEqual(
            await page.evaluate(() => [
              localStorage.getItem('kavel_auth_token'),
              localStorage.getItem('kavel_auth_user'),
            ]),
            [null, null],
          );
          await page.close();
        },
      );
    }
  }

  await t.test(
    'a revoked session whose tab lost the storage to a newer session leaves that session alone',
    async () => {
      const stale = await site.register({ email: newEmail('gate-stale') });
      const fresh = await site.register({ email: newEmail('gate-fresh') });
      const page = await site.newTab();
      await site.signIn(page, stale);
      await fetch(site.origin + '/api/auth/logout', {
        method: 'POST',
        headers: { Authorization: 'Bearer ' + stale.token },
      });
      // The newer session is stored while the gate's question about the old one is on its way.
      await page.route('**/api/auth/me?_=*', async (route) => {
        await page.evaluate((record) => {
          localStorage.setItem('kavel_auth_token', record.token);
          localStorage.setItem('kavel_auth_user', JSON.stringify(record));
        }, fresh);
        await route.fallback(); // on to the account service, as routed for every tab
      });
      await page.goto(site.url('/pages/gate-login.html'));
      await page.waitForURL((url) => url.pathname === '/pages/login.html');
      // The log-in page finds the newer session and sends the visitor back, where it passes.
      await page.waitForURL((url) => url.pathname === '/pages/gate-login.html', { waitUntil: 'load' });
      assert.equal(await page.evaluate(() => localStorage.getItem('kavel_auth_token')), fresh.token);
      await page.close();
    },
  );

  await t.test('a member passes the membership gate; the request goes to the production account service', async () => {
    const memberUser = await site.register({ email: newEmail('gate-member') });
    site.grantMembership(memberUser.email);
    const page = await site.newTab();
    await site.signIn(page, memberUser);
    const answered = page.waitForResponse((response) => response.url().includes('/api/auth/me?_='));
    await page.goto(site.url('/pages/gate-member.html'));
    const response = await answered;
    assert.equal((await response.json()).user.is_member, true);
    await page.waitForLoadState('networkidle');
    assert.equal(pathOf(page), '/pages/gate-member.html');
    assert.equal(await page.evaluate(() => window.AuthManager.apiBaseUrl), site.productionOrigin + '/api/auth');
    assert.match(await page.textContent('#gatedContent'), /Gate fixture/);
    await page.close();
  });

  await t.test('the membership page shows the banner, and "返回用户中心" leads back to the gated page', async () => {
    const page = await site.newTab();
    await site.signIn(page, nonMember);
    const gated = site.url('/pages/real_time_electricity_scada/gate-member.html');
    await page.goto(gated);
    await page.waitForURL((url) => url.pathname === '/pages/member.html');
    assert.equal(await page.isVisible('#memberBanner'), true);
    assert.equal(await page.getAttribute('#btnReturn', 'href'), gated);
    await Promise.all([page.waitForURL(gated, { waitUntil: 'commit' }), page.click('#btnReturn')]);
    await page.close();
  });
});
