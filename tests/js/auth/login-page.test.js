// The log-in page's own checks and its password-reset dialog, on the real
// pages with a scripted account service.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('../helpers/load-page.js');
const { accountService } = require('./account-service-double.js');

const PAGES = {
  zh: 'https://www.kavel.example/pages/login.html',
  en: 'https://www.kavel.example/pages/en/en_login.html',
};

async function loginPage(language, answers) {
  const service = accountService(answers);
  const page = await loadPage({ url: PAGES[language], fetch: service.fetch });
  const byId = (id) => page.document.getElementById(id);
  return { page, service, byId };
}

// Sends the form the way its submit button would, without the browser's own
// required-field check (which would stop some of these cases first).
function submit(page, form) {
  form.dispatchEvent(new page.window.Event('submit', { bubbles: true, cancelable: true }));
}

test('registration is refused before any request', async (t) => {
  const cases = [
    { language: 'zh', email: '  ', password: 'abcdef', confirmation: 'abcdef', message: '请输入邮箱' },
    { language: 'zh', email: 'a@grid.example', password: '', confirmation: '', message: '请输入密码' },
    {
      language: 'zh',
      email: 'a@grid.example',
      password: 'abcdef',
      confirmation: 'abcdeg',
      message: '两次输入的密码不一致',
    },
    // The account service refuses anything under 8 characters; the page says so first.
    {
      language: 'zh',
      email: 'a@grid.example',
      password: 'abcdefg',
      confirmation: 'abcdefg',
      message: '密码长度至少8位',
    },
    // Counted in characters as the service counts them: 7 emoji are 14 UTF-16 units.
    {
      language: 'zh',
      email: 'a@grid.example',
      password: '😀'.repeat(7),
      confirmation: '😀'.repeat(7),
      message: '密码长度至少8位',
    },
    {
      language: 'en',
      email: 'a@grid.example',
      password: 'abcdef',
      confirmation: 'abcdefg',
      message: 'Passwords do not match',
    },
    {
      language: 'en',
      email: 'a@grid.example',
      password: 'abcdefg',
      confirmation: 'abcdefg',
      message: 'Password must be at least 8 characters',
    },
  ];
  for (const c of cases) {
    await t.test(`${c.language}: ${c.message}`, async () => {
      const { page, service, byId } = await loginPage(c.language, {});
      byId('registerTab').click();
      assert.equal(byId('registerForm').hidden, false);
      assert.equal(byId('loginForm').hidden, true);
      byId('registerEmail').value = c.email;
      byId('registerPassword').value = c.password;
      byId('registerPasswordConfirm').value = c.confirmation;
      submit(page, byId('registerForm'));
      assert.equal(byId('message').textContent, c.message);
      assert.equal(byId('message').className, 'message error show');
      assert.deepEqual(service.requests, []);
    });
  }
});

test('registration sends trimmed fields and no nickname; the busy button comes back', async () => {
  let release;
  const answered = new Promise((resolve) => {
    release = resolve;
  });
  const { page, service, byId } = await loginPage('zh', {
    '/register': () => answered,
  });
  byId('registerTab').click();
  byId('registerUsername').value = '  grid-7 ';
  byId('registerEmail').value = ' a@grid.example ';
  byId('registerPhone').value = ' 13800000000 ';
  byId('registerPassword').value = ' spaced pass ';
  byId('registerPasswordConfirm').value = ' spaced pass ';
  submit(page, byId('registerForm'));

  assert.equal(byId('registerBtn').disabled, true);
  assert.equal(byId('registerBtnText').hidden, true);
  assert.equal(byId('registerBtnSpinner').hidden, false);
  assert.deepEqual(service.requests[0].body, {
    username: 'grid-7',
    email: 'a@grid.example',
    password: ' spaced pass ',
    phone: '13800000000',
    nickname: null,
  });

  release({ status: 409, json: { success: false, error: '该邮箱已注册' } });
  await page.waitFor(() => byId('message').classList.contains('show'));
  assert.equal(byId('message').textContent, '该邮箱已注册');
  assert.equal(byId('registerBtn').disabled, false);
  assert.equal(byId('registerBtnText').hidden, false);
  assert.equal(byId('registerBtnSpinner').hidden, true);
  assert.equal(byId('registerUsername').value, '  grid-7 ', 'the form stays filled');
});

test('switching tabs hides the message', async () => {
  const { page, byId } = await loginPage('zh', {});
  byId('registerTab').click();
  submit(page, byId('registerForm'));
  assert.ok(byId('message').classList.contains('show'));
  byId('loginTab').click();
  assert.equal(byId('message').className, 'message');
  assert.ok(byId('loginTab').classList.contains('active'));
  assert.ok(!byId('registerTab').classList.contains('active'));
});

test('the password-reset dialog', async (t) => {
  const cases = [
    {
      name: 'sent',
      answer: { status: 200, json: { success: true, message: '如果该账户存在，重置链接已发送' } },
      message: '重置链接已发送到您的邮箱/手机，请查收',
      kind: 'success',
    },
    {
      name: "refused with the service's text",
      answer: { status: 429, json: { success: false, error: '请求过于频繁，请稍后再试' } },
      message: '请求过于频繁，请稍后再试',
      kind: 'error',
    },
    {
      name: 'refused without text',
      answer: { status: 400, json: { success: false } },
      message: '发送重置请求失败，请稍后重试',
      kind: 'error',
    },
    {
      name: 'not JSON',
      answer: { status: 502, text: '<html></html>' },
      message: '发送重置请求失败，请稍后重试',
      kind: 'error',
    },
    {
      name: 'cannot be sent',
      answer: { unsent: true },
      message: '发送重置请求失败，请检查网络连接或稍后重试',
      kind: 'error',
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { page, service, byId } = await loginPage('zh', { '/forgot-password': c.answer });
      byId('forgotPasswordLink').click();
      const modal = byId('forgotPasswordModal');
      assert.ok(modal, 'the dialog opens');
      byId('resetIdentifier').value = '  a@grid.example ';
      byId('resetIdentifier').dispatchEvent(new page.window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));

      await page.waitFor(() => !byId('resetMessage').hidden);
      assert.equal(byId('resetMessage').textContent, c.message);
      assert.ok(byId('resetMessage').classList.contains(c.kind));
      assert.equal(service.requests[0].url, page.window.AuthManager.apiBaseUrl + '/forgot-password');
      assert.deepEqual(service.requests[0].body, { identifier: 'a@grid.example' });
      if (c.kind === 'error') {
        assert.equal(byId('submitReset').disabled, false);
        assert.equal(byId('submitReset').textContent, '发送重置链接');
      }
    });
  }

  await t.test('an empty entry is refused without a request; cancel removes the dialog', async () => {
    const { service, byId } = await loginPage('en', {});
    byId('forgotPasswordLink').click();
    byId('resetIdentifier').value = '   ';
    byId('submitReset').click();
    assert.equal(byId('resetMessage').textContent, 'Please enter email or phone number');
    assert.deepEqual(service.requests, []);
    byId('cancelReset').click();
    assert.equal(byId('forgotPasswordModal'), null);
  });
});
