// The log-in page against the real account service: registration, log-in and
// the return to the page that sent the visitor, the defaults, and the
// password reset through the mailed link.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openSite, newEmail, PASSWORD } = require('./support.js');

async function logIn(page, identifier, password) {
  await page.fill('#loginIdentifier', identifier);
  await page.fill('#loginPassword', password);
  await page.click('#loginBtn');
}

test('log-in page', async (t) => {
  const site = await openSite({ trialMembership: true });
  t.after(() => site.close());

  await t.test('register, log in, and return to the gated page that sent the visitor', async () => {
    const page = await site.newTab();
    const gated = site.url('/pages/gate-member.html?from=app');
    await page.goto(gated);
    await page.waitForURL((url) => url.pathname === '/pages/login.html');

    const email = newEmail('register');
    await page.click('#registerTab');
    await page.fill('#registerEmail', email);
    await page.fill('#registerPassword', PASSWORD);
    await page.fill('#registerPasswordConfirm', PASSWORD);
    await page.click('#registerBtn');
    await page.waitForSelector('#message.success.show');
    assert.equal(await page.textContent('#message'), '注册成功！请登录');

    // Back on the log-in tab with the e-mail filled in.
    await page.waitForSelector('#loginForm:not([hidden])');
    assert.equal(await page.inputValue('#loginIdentifier'), email);
    await page.fill('#loginPassword', PASSWORD);
    await page.click('#loginBtn');
    await page.waitForSelector('#message.success.show');
    assert.equal(await page.textContent('#message'), '登录成功！正在跳转...');

    await page.waitForURL(gated);
    await page.waitForLoadState('networkidle');
    assert.equal(page.url(), gated, 'the new member stays on the gated page');
    assert.deepEqual(page.alerts, ['您需要登录才能访问此功能。']);
  });

  await t.test("the service's refusal is shown, and the form keeps what was typed", async () => {
    const user = await site.register({ email: newEmail('refused') });
    const page = await site.newTab();
    await page.goto(site.url('/pages/login.html'));
    const answered = page.waitForResponse((response) => response.url().includes('/api/auth/login'));
    await logIn(page, user.email, 'Not-The-Password-1');
    const refusal = await (await answered).json();
    await page.waitForSelector('#message.error.show');
    assert.equal(refusal.success, false);
    assert.equal(await page.textContent('#message'), refusal.error);
    assert.equal(await page.inputValue('#loginIdentifier'), user.email);
    assert.equal(await page.isEnabled('#loginBtn'), true);
    assert.equal(await page.isVisible('#loginBtnText'), true);
  });

  await t.test('a "redirect" to another origin is ignored: in app mode the launcher follows', async () => {
    const user = await site.register({ email: newEmail('elsewhere') });
    const page = await site.newTab();
    await page.goto(
      site.url('/pages/login.html?redirect=' + encodeURIComponent('https://elsewhere.example/pages/search.html')),
    );
    await logIn(page, user.email, PASSWORD);
    await page.waitForURL((url) => url.pathname === '/pages/app.html');
    assert.equal(new URL(page.url()).origin, site.origin);
  });

  await t.test('the English page returns to the English user centre by default', async () => {
    const user = await site.register({ email: newEmail('english') });
    const page = await site.newTab();
    await page.goto(site.url('/pages/en/en_login.html'));
    await logIn(page, user.email, PASSWORD);
    await page.waitForSelector('#message.success.show');
    assert.equal(await page.textContent('#message'), 'Login successful! Redirecting...');
    await page.waitForURL((url) => url.pathname === '/pages/en/en_user_web.html');
  });

  await t.test('a visitor already logged in is forwarded at once', async () => {
    const user = await site.register({ email: newEmail('already') });
    const page = await site.newTab();
    await site.signIn(page, user);
    const target = site.url('/pages/user_web.html');
    await page.goto(site.url('/pages/login.html?redirect=' + encodeURIComponent(target)));
    await page.waitForURL(target);
    await page.goto(site.url('/pages/login.html'));
    await page.waitForURL((url) => url.pathname === '/pages/app.html');
  });

  await t.test('password reset: the request reaches the server and the mailed link sets a new password', async () => {
    const user = await site.register({ email: newEmail('reset') });
    const page = await site.newTab();
    await page.goto(site.url('/pages/login.html'));
    await page.click('#forgotPasswordLink');
    await page.fill('#resetIdentifier', user.email);
    await page.press('#resetIdentifier', 'Enter');
    await page.waitForSelector('#resetMessage.success');
    assert.equal(await page.textContent('#resetMessage'), '重置链接已发送到您的邮箱/手机，请查收');
    await page.waitForSelector('#forgotPasswordModal', { state: 'detached' });

    const mails = site.outboxMails().filter((mail) => mail.headers.includes(user.email));
    assert.equal(mails.length, 1);
    const link = /https?:\/\/\S+\/api\/auth\/reset-password\?token=\S+/.exec(mails[0].text);
    assert.ok(link, 'the mail carries the reset link');

    const newPassword = 'Copper-Lantern-5838';
    await page.goto(link[0]);
    await page.fill('#password', newPassword);
    await page.fill('#password_confirm', newPassword);
    await Promise.all([page.waitForLoadState('load'), page.click('button[type="submit"]')]);
    assert.equal(await page.isVisible('.message.success'), true);

    await page.goto(site.url('/pages/login.html'));
    await logIn(page, user.email, newPassword);
    await page.waitForURL((url) => url.pathname === '/pages/app.html');
  });
});
