// The session client (AuthManager) loaded as a page loads it, against a
// scripted account service.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { pathToFileURL } = require('node:url');
const { loadPage, PAGE_SET } = require('../helpers/load-page.js');
const { accountService, builtProductionOrigin } = require('./account-service-double.js');

const PRODUCTION = builtProductionOrigin();
const WEBSITE = 'https://www.kavel.example/pages/login.html';
// A page of the page set opened straight from disk.
const fileUrl = (pagePath) => pathToFileURL(PAGE_SET + pagePath).href;
const TOKEN_KEY = 'kavel_auth_token';
const USER_KEY = 'kavel_auth_user';

async function sessionPage({ url = WEBSITE, answers, localStorage, sessionStorage, lang, globals } = {}) {
  const service = accountService(answers);
  const events = [];
  const page = await loadPage({
    url,
    lang,
    scripts: ['assets/js/authing-auth.js'],
    localStorage,
    sessionStorage,
    globals,
    fetch: service.fetch,
    beforeParse(window) {
      for (const name of ['authStateChanged', 'authChange']) {
        window.document.addEventListener(name, (event) => events.push({ name, detail: event.detail }));
      }
    },
  });
  return { page, auth: page.window.AuthManager, service, events };
}

function stored(user, token = 'stored-token') {
  return { [TOKEN_KEY]: token, [USER_KEY]: JSON.stringify(user) };
}

// Plain copies: records made in the page's realm compare by value here.
function plain(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

test('restoring the stored session at start', async (t) => {
  const cases = [
    { name: 'a record with e-mail', storage: stored({ email: 'a@grid.example', nickname: 'A' }), restored: true },
    { name: 'a record without e-mail', storage: stored({ username: 'no-mail' }), restored: false, cleared: true },
    { name: 'an empty e-mail', storage: stored({ email: '' }), restored: false, cleared: true },
    { name: 'unparsable text', storage: { [TOKEN_KEY]: 't', [USER_KEY]: '{"email":' }, restored: false, cleared: true },
    { name: 'JSON null', storage: { [TOKEN_KEY]: 't', [USER_KEY]: 'null' }, restored: false, cleared: true },
    { name: 'nothing stored', storage: {}, restored: false },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { auth, page, events } = await sessionPage({ localStorage: c.storage });
      assert.equal(auth.isAuthenticated(), c.restored);
      if (c.restored) {
        assert.equal(auth.getToken(), 'stored-token');
        assert.deepEqual(plain(events), [
          { name: 'authStateChanged', detail: { isAuthenticated: true, user: JSON.parse(c.storage[USER_KEY]) } },
        ]);
      }
      if (c.cleared) {
        assert.equal(page.localStorage.getItem(TOKEN_KEY), null);
        assert.equal(page.localStorage.getItem(USER_KEY), null);
        assert.equal(auth.getToken(), null);
      }
    });
  }
});

test('log-in answers', async (t) => {
  const user = { token: 'fresh-token', email: 'a@grid.example', is_member: false };
  const cases = [
    {
      name: 'success with a token starts the session',
      answer: { status: 200, json: { success: true, message: '欢迎回来', user } },
      result: { success: true, message: '欢迎回来', user },
      session: true,
    },
    {
      name: 'success without user.token reports success but starts no session',
      answer: { status: 200, json: { success: true, user: { email: 'a@grid.example' } } },
      result: { success: true, message: '登录成功', user: { email: 'a@grid.example' } },
      session: false,
    },
    {
      name: "a refusal carries the service's text",
      answer: { status: 401, json: { success: false, error: '用户名或密码错误' } },
      result: { success: false, error: '用户名或密码错误' },
      session: false,
    },
    {
      name: 'a refusal without text',
      answer: { status: 429, json: { success: false } },
      result: { success: false, error: '登录失败' },
      session: false,
    },
    {
      name: 'success true with a failing status is a failure',
      answer: { status: 500, json: { success: true, user } },
      result: { success: false, error: '登录失败' },
      session: false,
    },
    {
      name: 'an answer that is not JSON',
      answer: { status: 502, text: '<html>Bad Gateway</html>' },
      result: { success: false, error: '登录失败，请稍后重试' },
      session: false,
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { auth, page, service, events } = await sessionPage({ answers: { '/login': c.answer } });
      const result = await auth.login('a@grid.example', 'secret-pass', 'email');
      assert.deepEqual(plain(result), c.result);
      assert.equal(auth.isAuthenticated(), c.session);
      assert.equal(page.localStorage.getItem(TOKEN_KEY), c.session ? 'fresh-token' : null);
      assert.deepEqual(
        events.map((e) => e.name),
        c.session ? ['authStateChanged', 'authChange'] : [],
      );
      if (c.session) assert.deepEqual(plain(events[1].detail), { action: 'login', user });

      const [request] = service.requests;
      assert.equal(request.url, '/api/auth/login');
      assert.equal(request.method, 'POST');
      assert.equal(request.headers['Content-Type'], 'application/json');
      assert.deepEqual(request.body, { identifier: 'a@grid.example', password: 'secret-pass' });
    });
  }
});

test('registration sends empty optional fields as null and logs the user in', async () => {
  const user = { token: 'new-token', email: 'b@grid.example' };
  const { auth, service, events } = await sessionPage({
    answers: { '/register': { status: 200, json: { success: true, user } } },
  });
  const result = await auth.register('', 'secret-pass', 'b@grid.example', '', undefined);
  assert.deepEqual(plain(result), { success: true, message: '注册成功', user });
  assert.deepEqual(service.requests[0].body, {
    username: null,
    email: 'b@grid.example',
    password: 'secret-pass',
    phone: null,
    nickname: null,
  });
  assert.equal(auth.getToken(), 'new-token');
  assert.deepEqual(plain(events[1].detail), { action: 'register', user });
});

test('texts when the request cannot be sent', async (t) => {
  const host = new URL(PRODUCTION).host;
  const cases = [
    {
      name: 'desktop shell, log-in',
      url: 'quorvex://localhost/pages/login.html',
      call: (auth) => auth.login('a', 'b'),
      error: `无法连接登录服务器，请检查网络后重试。（App 需联网访问 ${host}）`,
    },
    {
      name: 'desktop shell, registration',
      url: 'quorvex://localhost/pages/login.html',
      call: (auth) => auth.register('', 'b', 'a@grid.example', ''),
      error: `无法连接登录服务器，请检查网络后重试。（App 需联网访问 ${host}）`,
    },
    {
      name: 'shell seen through a bridge global on another host',
      url: 'http://127.0.0.1:8001/pages/login.html',
      globals: { __QUORVEX_INTERNALS__: {} },
      call: (auth) => auth.login('a', 'b'),
      error: `无法连接登录服务器，请检查网络后重试。（App 需联网访问 ${host}）`,
    },
    {
      name: 'local file, Chinese page',
      url: fileUrl('/pages/login.html'),
      call: (auth) => auth.login('a', 'b'),
      error: `请通过网站访问本页（如 ${PRODUCTION}/pages/login.html）再登录/注册。直接打开本地文件无法连接服务器。`,
    },
    {
      name: 'local file, English page',
      url: fileUrl('/pages/en/en_login.html'),
      lang: 'en',
      call: (auth) => auth.register('', 'b', 'a@grid.example', ''),
      error:
        `Please open this page via the website (e.g. ${PRODUCTION}/pages/en/en_login.html) to log in or sign up. ` +
        'Opening the file directly cannot connect to the server.',
    },
    {
      name: 'public website keeps the failure message',
      url: WEBSITE,
      call: (auth) => auth.login('a', 'b'),
      error: 'Failed to fetch',
    },
  ];
  const unsent = { unsent: true };
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { auth } = await sessionPage({
        url: c.url,
        lang: c.lang,
        globals: c.globals,
        answers: { '/login': unsent, '/register': unsent },
      });
      const result = await c.call(auth);
      assert.deepEqual(plain(result), { success: false, error: c.error });
    });
  }
});

test('the account-service base address in each environment', async (t) => {
  const cases = [
    { name: 'desktop shell', url: 'quorvex://localhost/pages/search.html', base: `${PRODUCTION}/api/auth` },
    { name: 'shell host name', url: 'https://quorvex.localhost/pages/search.html', base: `${PRODUCTION}/api/auth` },
    { name: 'local file', url: fileUrl('/pages/login.html'), base: `${PRODUCTION}/api/auth` },
    { name: 'development host', url: 'http://127.0.0.1:8001/pages/login.html', base: 'http://127.0.0.1:5001/api/auth' },
    {
      name: 'development host name',
      url: 'http://localhost:8001/pages/login.html',
      base: 'http://127.0.0.1:5001/api/auth',
    },
    {
      name: 'development host after the launcher',
      url: 'http://localhost:8001/pages/login.html',
      sessionStorage: { kavel_app_tool: '1' },
      base: `${PRODUCTION}/api/auth`,
    },
    { name: 'public website', url: WEBSITE, base: '/api/auth' },
    // What the run command serves: the product server's own pages, on a loopback host.
    { name: "the product server's own website", url: `${PRODUCTION}/pages/login.html`, base: '/api/auth' },
    {
      name: 'KavelRuntime present says shell',
      url: WEBSITE,
      globals: { KavelRuntime: { isShellApp: true } },
      base: `${PRODUCTION}/api/auth`,
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { auth } = await sessionPage({ url: c.url, sessionStorage: c.sessionStorage, globals: c.globals });
      assert.equal(auth.apiBaseUrl, c.base);
    });
  }
});

test('refreshing the user record from /me', async (t) => {
  const previous = {
    email: 'a@grid.example',
    nickname: 'old',
    is_member: true,
    subscription_expires_at: '2027-01-01T00:00:00Z',
  };
  const cases = [
    {
      name: 'an answer without is_member keeps the stored flag and expiry',
      answer: { status: 200, json: { success: true, user: { email: 'a@grid.example', nickname: 'new' } } },
      user: { ...previous, nickname: 'new' },
    },
    {
      name: 'an answer with is_member and no expiry keeps the stored expiry',
      answer: { status: 200, json: { success: true, user: { email: 'a@grid.example', is_member: false } } },
      user: { ...previous, is_member: false },
    },
    {
      name: 'answer fields win',
      answer: {
        status: 200,
        json: {
          success: true,
          user: { email: 'a@grid.example', is_member: true, subscription_expires_at: '2028-02-02T00:00:00Z' },
        },
      },
      user: { ...previous, subscription_expires_at: '2028-02-02T00:00:00Z' },
    },
    {
      name: 'a rejected token ends the session',
      answer: { status: 401, json: { success: false, error: '登录已过期' } },
      user: null,
    },
    {
      name: 'success false with status 200 ends the session',
      answer: { status: 200, json: { success: false } },
      user: null,
    },
    { name: 'an answer that is not JSON ends the session', answer: { status: 200, text: 'oops' }, user: null },
    { name: 'a network failure ends the session', answer: { unsent: true }, user: null },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { auth, page, service, events } = await sessionPage({
        localStorage: stored(previous),
        answers: { '/me': c.answer },
      });
      events.length = 0;
      const user = await auth.getCurrentUser();
      assert.deepEqual(plain(user), c.user);

      const [request] = service.requests;
      assert.match(request.url, /^\/api\/auth\/me\?_=\d+$/);
      assert.equal(request.headers.Authorization, 'Bearer stored-token');
      assert.equal(request.cache, 'no-store');

      if (c.user) {
        assert.deepEqual(JSON.parse(page.localStorage.getItem(USER_KEY)), c.user);
        assert.deepEqual(events, [], 'no event on success');
      } else {
        assert.equal(auth.isAuthenticated(), false);
        assert.equal(page.localStorage.getItem(TOKEN_KEY), null);
        assert.deepEqual(plain(events), [{ name: 'authStateChanged', detail: { isAuthenticated: false, user: null } }]);
      }
    });
  }

  await t.test('without a token: null and no request', async () => {
    const { auth, service } = await sessionPage();
    assert.equal(await auth.getCurrentUser(), null);
    assert.deepEqual(service.requests, []);
  });
});

test('log-out always succeeds and always clears the session', async (t) => {
  const user = { email: 'a@grid.example' };
  const cases = [
    { name: 'the service answers', answer: { status: 200, json: { success: true } } },
    { name: 'the service refuses', answer: { status: 500, text: 'broken' } },
    { name: 'the request cannot be sent', answer: { unsent: true } },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { auth, page, service, events } = await sessionPage({
        localStorage: stored(user),
        answers: { '/logout': c.answer },
      });
      events.length = 0;
      assert.deepEqual(plain(await auth.logout()), { success: true, message: '已安全退出' });
      assert.equal(auth.isAuthenticated(), false);
      assert.equal(page.localStorage.getItem(TOKEN_KEY), null);
      assert.equal(page.localStorage.getItem(USER_KEY), null);
      assert.equal(service.requests[0].headers.Authorization, 'Bearer stored-token');
      assert.deepEqual(plain(events), [
        { name: 'authStateChanged', detail: { isAuthenticated: false, user: null } },
        { name: 'authChange', detail: { action: 'logout', previousUser: user } },
      ]);
    });
  }

  await t.test('without a session no request is sent', async () => {
    const { auth, service } = await sessionPage();
    assert.deepEqual(plain(await auth.logout()), { success: true, message: '已安全退出' });
    assert.deepEqual(service.requests, []);
  });
});

test('profile updates', async (t) => {
  const user = { email: 'a@grid.example', nickname: 'old', phone: null, is_member: true };
  const cases = [
    {
      name: 'success merges the changed fields',
      answer: {
        status: 200,
        json: { success: true, user: { email: 'a@grid.example', nickname: 'new', phone: '13800000000' } },
      },
      result: { success: true, message: '更新成功', user: { ...user, nickname: 'new', phone: '13800000000' } },
    },
    {
      name: "a refusal carries the service's text",
      answer: { status: 400, json: { success: false, error: '昵称最多 32 个字符' } },
      result: { success: false, error: '昵称最多 32 个字符' },
    },
    {
      name: 'a refusal without text',
      answer: { status: 400, json: { success: false } },
      result: { success: false, error: '更新失败' },
    },
    {
      name: 'an answer that is not JSON',
      answer: { status: 502, text: 'gateway' },
      result: { success: false, error: '更新失败，请稍后重试' },
    },
    {
      name: 'the request cannot be sent',
      answer: { unsent: true },
      result: { success: false, error: 'Failed to fetch' },
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { auth, page, service, events } = await sessionPage({
        localStorage: stored(user),
        answers: { '/update-profile': c.answer },
      });
      events.length = 0;
      const result = await auth.updateProfile({ nickname: 'new', phone: '13800000000' });
      assert.deepEqual(plain(result), c.result);
      assert.deepEqual(service.requests[0].body, { nickname: 'new', phone: '13800000000' });
      assert.equal(service.requests[0].headers.Authorization, 'Bearer stored-token');
      const expectedUser = c.result.success ? c.result.user : user;
      assert.deepEqual(JSON.parse(page.localStorage.getItem(USER_KEY)), expectedUser);
      assert.deepEqual(
        events.map((e) => e.name),
        c.result.success ? ['authStateChanged', 'authChange'] : [],
      );
    });
  }

  await t.test('without a session', async () => {
    const { auth, service } = await sessionPage();
    assert.deepEqual(plain(await auth.updateProfile({ nickname: 'x' })), { success: false, error: '请先登录' });
    assert.deepEqual(service.requests, []);
  });
});
