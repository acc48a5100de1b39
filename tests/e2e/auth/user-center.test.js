// The user centre against the real account service: the record as the
// service keeps it, membership states, saving a nickname, log-out.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openSite, pathOf, redirectOf, newEmail } = require('./support.js');

const ORANGE = 'rgb(255, 152, 0)';
const GREEN = 'rgb(7, 217, 108)';

function colourOf(page, selector) {
  return page.$eval(selector, (element) => getComputedStyle(element).color);
}

test('user centre', async (t) => {
  const site = await openSite();
  t.after(() => site.close());

  await t.test('logged out: one alert, then the log-in page returning here', async () => {
    const page = await site.newTab();
    const centre = site.url('/pages/user_web.html');
    await page.goto(centre);
    await page.waitForURL((url) => url.pathname === '/pages/login.html');
    assert.deepEqual(page.alerts, ['请先登录']);
    assert.equal(redirectOf(page), centre);
  });

  await t.test('shows the record of a non-member, phone masked', async () => {
    const user = await site.register({
      email: newEmail('centre'),
      username: 'gridwatcher',
      nickname: '值班工程师',
      phone: '13812345678',
    });
    const page = await site.newTab();
    await site.signIn(page, user);
    await page.goto(site.url('/pages/user_web.html'));
    await page.waitForSelector('#memberStatus.member-status--inactive');

    assert.equal(await page.textContent('#userDisplayName'), '值班工程师');
    assert.match(
      await page.textContent('#userDisplayEmail'),
      new RegExp(`^${user.email.replace(/\./g, '\\.')} \\| 注册时间：`),
    );
    assert.equal(await page.textContent('#userName'), 'gridwatcher');
    assert.equal(await page.textContent('#userEmail'), user.email);
    assert.equal(await page.textContent('#userPhone'), '138****5678');
    assert.equal(await page.textContent('#userId'), String(user.id));
    assert.equal(await page.textContent('#memberStatus'), '未开通');
    assert.equal(await colourOf(page, '#memberStatus'), ORANGE);
    assert.equal(await page.isVisible('#memberActionRow'), true);
    assert.equal(await page.isVisible('#memberExpiresRow'), false);
    assert.equal(await page.textContent('#navUserName'), '值班工程师');
    assert.equal(await page.isVisible('#navLoginBtn'), false);
    assert.deepEqual(page.pageErrors, []);
  });

  await t.test('a member sees "已开通" and the expiry date', async () => {
    const user = await site.register({ email: newEmail('centre-member') });
    site.grantMembership(user.email);
    const page = await site.newTab();
    await site.signIn(page, user);
    const answered = page.waitForResponse((response) => response.url().includes('/api/auth/me?_='));
    await page.goto(site.url('/pages/user_web.html'));
    const record = (await (await answered).json()).user;
    await page.waitForSelector('#memberStatus.member-status--active');

    assert.equal(await page.textContent('#memberStatus'), '已开通');
    assert.equal(await colourOf(page, '#memberStatus'), GREEN);
    assert.equal(await page.isVisible('#memberExpiresRow'), true);
    const shown = await page.textContent('#memberExpires');
    const expected = await page.evaluate(
      (text) => new Date(text).toLocaleDateString('zh-CN'),
      record.subscription_expires_at,
    );
    assert.equal(shown, expected);
    assert.equal(await page.isVisible('#memberActionRow'), false);
  });

  await t.test('edit profile: a 10-digit phone is refused; a new nickname is saved on the server', async () => {
    const user = await site.register({ email: newEmail('centre-edit'), nickname: '旧昵称' });
    const page = await site.newTab();
    await site.signIn(page, user);
    await page.goto(site.url('/pages/user_web.html'));
    await page.waitForSelector('#memberStatus.member-status--inactive');

    const updates = [];
    page.on('request', (request) => {
      if (request.url().includes('/api/auth/update-profile')) updates.push(request.postDataJSON());
    });
    await page.click('#btnEditProfile');
    assert.equal(await page.inputValue('#editNickname'), '旧昵称');
    await page.fill('#editPhone', '1381234567');
    await page.click('#editProfileForm button[type="submit"]');
    assert.equal(await page.textContent('#editProfileMessage'), '请输入正确的 11 位手机号');
    assert.deepEqual(updates, []);

    await page.fill('#editPhone', '');
    await page.fill('#editNickname', '  新昵称  ');
    await page.click('#editProfileForm button[type="submit"]');
    await page.waitForSelector('#editProfileMessage.form-message--success');
    assert.equal(await page.textContent('#editProfileMessage'), '保存成功');
    await page.waitForSelector('#editProfileModal', { state: 'hidden' });
    assert.deepEqual(updates, [{ nickname: '新昵称', phone: null }]);
    assert.equal(await page.textContent('#userDisplayName'), '新昵称');
    assert.equal(await page.textContent('#navUserName'), '新昵称');

    // A fresh load asks the service again.
    await page.reload();
    await page.waitForSelector('#memberStatus.member-status--inactive');
    assert.equal(await page.textContent('#userNickname'), '新昵称');
  });

  await t.test('log-out from the English user centre lands on en_index.html and ends the session', async () => {
    const user = await site.register({ email: newEmail('centre-logout') });
    const page = await site.newTab();
    await site.signIn(page, user);
    await page.goto(site.url('/pages/en/en_user_web.html'));
    await page.waitForSelector('#memberStatus.member-status--inactive');
    assert.equal(await page.textContent('#memberStatus'), 'Not active');

    await page.click('#navUserLogout');
    await page.waitForURL((url) => url.pathname === '/pages/en/en_index.html');
    assert.equal(await page.evaluate(() => localStorage.getItem('kavel_auth_token')), null);
    const me = await fetch(site.url('/api/auth/me'), { headers: { Authorization: 'Bearer ' + user.token } });
    assert.equal((await me.json()).success, false, 'the service no longer accepts the token');
    assert.equal(pathOf(page), '/pages/en/en_index.html');
  });
});
