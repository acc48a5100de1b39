// The home pages' chrome: the user area, the "more" menu, back-to-top, the
// messaging-app hint and the English redirect page.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, readServedFile } = require('../helpers/load-page');

const NAV = `
  <ul id="navMenu" class="nav-menu">
    <li class="nav-item"><a id="chat" href="search.html?from=home">AI对话</a></li>
    <li id="navItemHidden2" class="nav-item nav-item-hidden"><a id="contactLink" href="#contact">联系我们</a></li>
    <li class="nav-item"><button type="button" id="navMoreBtn"><span id="bar"></span></button></li>
    <li id="navUserArea">
      <a id="navLoginBtn" href="login.html">登录</a>
      <div id="navUserInfo" style="display: none"><span id="navUserAvatar"></span><a id="navUserName" href="user_web.html"></a><a id="navLogoutBtn" href="#">退出登录</a></div>
    </li>
  </ul>
  <button id="mobile-menu-toggle" class="active"></button>
  <div id="mobile-menu" class="active">
    <a id="mobileLoginBtn" href="login.html">登录</a>
    <div id="mobileUserInfo" style="display: none"><span id="mobileUserAvatar"></span><a id="mobileUserName"></a><a id="mobileUserLogout" href="#">退出登录</a></div>
  </div>
  <main id="outside" style="height: 5000px">content</main>
  <button id="back-to-top">回到顶部</button>`;

function fakeAuth(user) {
  return {
    user,
    logoutCalls: 0,
    isAuthenticated() {
      return !!this.user;
    },
    logout() {
      this.logoutCalls++;
      this.user = null;
      return Promise.resolve();
    },
  };
}

async function navPage({ user = null, lang = 'zh-CN', auth = true } = {}) {
  const page = await loadPage({
    url: 'http://localhost:8001/pages/index.html',
    lang,
    body: NAV,
    scripts: ['assets/js/site-navigation.js'],
    globals: auth ? { AuthManager: fakeAuth(user) } : {},
    manualTimers: true,
  });
  return page;
}

function shown(page, id) {
  return page.document.getElementById(id).style.display !== 'none';
}

// [user, shown name]
const NAMES = [
  [{ nickname: '小澄', username: 'kavel', email: 'a@example.com' }, '小澄'],
  [{ username: 'kavel', email: 'a@example.com' }, 'kavel'],
  [{ email: 'a@example.com' }, 'a@example.com'],
  [{ phone: '13800138000' }, '用户'],
];

for (const [user, name] of NAMES) {
  test(`user area for ${JSON.stringify(user)} shows "${name}"`, async () => {
    const page = await navPage({ user });
    assert.deepEqual(page.timers.delays(), [500], 'the first update waits 500 ms');
    page.timers.runPending();
    assert.equal(shown(page, 'navLoginBtn'), false);
    assert.equal(shown(page, 'mobileLoginBtn'), false);
    assert.equal(shown(page, 'navUserInfo'), true);
    assert.equal(page.document.getElementById('navUserName').textContent, name);
    assert.equal(page.document.getElementById('mobileUserName').textContent, name);
  });
}

test('a photo becomes the avatar; log-out updates both areas and closes the mobile menu', async () => {
  const page = await navPage({ user: { email: 'a@example.com', photo: 'https://img.example/a.png' } });
  page.timers.runPending();
  const avatar = page.document.querySelector('#navUserAvatar img');
  assert.equal(avatar.getAttribute('src'), 'https://img.example/a.png');
  assert.equal(avatar.alt, '头像');
  page.document.getElementById('mobileUserLogout').click();
  await page.waitFor(() => shown(page, 'navLoginBtn'));
  assert.equal(page.window.AuthManager.logoutCalls, 1);
  assert.equal(shown(page, 'navUserInfo'), false);
  assert.equal(shown(page, 'mobileUserInfo'), false);
  assert.ok(!page.document.getElementById('mobile-menu').classList.contains('active'));
  assert.deepEqual(page.navigations, [], 'log-out does not navigate');
});

test('authStateChanged updates the area; without a session client it retries every 100 ms', async () => {
  const page = await navPage({ auth: false });
  page.timers.runPending();
  assert.deepEqual(page.timers.delays(), [100]);
  page.window.AuthManager = fakeAuth({ email: 'late@example.com' });
  page.timers.runPending();
  assert.equal(page.document.getElementById('navUserName').textContent, 'late@example.com');
  page.window.AuthManager.user = null;
  page.document.dispatchEvent(new page.window.CustomEvent('authStateChanged'));
  assert.equal(shown(page, 'navLoginBtn'), true);
});

test('the more button expands the menu; an outside click or a hidden item collapses it', async () => {
  const page = await navPage();
  const menu = page.document.getElementById('navMenu');
  page.document.getElementById('bar').click();
  assert.ok(menu.classList.contains('expanded'));
  page.document
    .getElementById('chat')
    .dispatchEvent(new page.window.MouseEvent('click', { bubbles: true, cancelable: true }));
  assert.ok(menu.classList.contains('expanded'), 'a click inside the menu keeps it');
  page.document.getElementById('outside').click();
  assert.ok(!menu.classList.contains('expanded'));
  page.document.getElementById('navMoreBtn').click();
  page.document.getElementById('contactLink').click();
  assert.ok(!menu.classList.contains('expanded'), 'the hidden item collapses it');
});

test('back-to-top shows past 300 px and scrolls smoothly to the top', async () => {
  const page = await navPage();
  const button = page.document.getElementById('back-to-top');
  const scrolls = [];
  page.window.scrollTo = (options) => scrolls.push(options);
  for (const [offset, visible] of [
    [0, false],
    [300, false],
    [301, true],
    [120, false],
  ]) {
    Object.defineProperty(page.window, 'pageYOffset', { configurable: true, value: offset });
    page.window.dispatchEvent(new page.window.Event('scroll'));
    assert.equal(button.classList.contains('visible'), visible, `${offset} px`);
  }
  button.click();
  assert.deepEqual(JSON.parse(JSON.stringify(scrolls)), [{ top: 0, behavior: 'smooth' }]);
});

const TIPS = '<div id="wechat-tips" class="wechat-tips-overlay"><button type="button">我知道了</button></div>';

test('in WeChat the hint shows after 2 s and stays hidden once dismissed', async () => {
  for (const dismissEarly of [false, true]) {
    const page = await loadPage({
      url: 'http://localhost:8001/pages/index.html',
      body: TIPS,
      scripts: ['assets/js/wechat.js'],
      manualTimers: true,
      userAgent: 'Mozilla/5.0 (iPhone) AppleWebKit/605.1.15 MicroMessenger/8.0.47',
    });
    const tips = page.document.getElementById('wechat-tips');
    assert.ok(page.document.documentElement.classList.contains('wechat-browser'));
    assert.ok(page.document.body.classList.contains('wechat-browser'));
    assert.deepEqual(page.timers.delays(), [2000]);
    if (dismissEarly) tips.querySelector('button').click();
    page.timers.runPending();
    assert.equal(tips.classList.contains('show'), !dismissEarly);
    tips.querySelector('button').click();
    assert.ok(!tips.classList.contains('show'));
  }
});

test('outside WeChat there is no hint', async () => {
  const page = await loadPage({
    url: 'http://localhost:8001/pages/index.html',
    body: TIPS,
    scripts: ['assets/js/wechat.js'],
    manualTimers: true,
  });
  assert.deepEqual(page.timers.delays(), []);
  assert.ok(!page.document.documentElement.classList.contains('wechat-browser'));
});

test('the English redirect page keeps the query and carries a refresh and a link', async () => {
  const page = await loadPage({ url: 'http://localhost:8001/pages/en/index.html?x=1' });
  assert.deepEqual(page.navigations[0], { url: 'http://localhost:8001/pages/en/en_index.html?x=1', replace: true });
  const html = readServedFile('pages/en/index.html').toString();
  assert.match(html, /<meta http-equiv="refresh" content="0; url=en_index.html">/);
  assert.ok(page.document.querySelector('body a[href="en_index.html"]'));
});

test('the home pages carry the upgrade, the menu and every id the scripts rely on', async () => {
  const IDS = [
    'navMenu',
    'navItemHidden2',
    'navMoreBtn',
    'navUserArea',
    'navLoginBtn',
    'navUserInfo',
    'navUserAvatar',
    'navUserName',
    'mobile-menu-toggle',
    'mobile-menu',
    'mobileLoginBtn',
    'mobileUserInfo',
    'mobileUserAvatar',
    'mobileUserName',
    'mobileUserLogout',
    'electricity-analysis-btn',
    'ai-chat-btn',
    'brand-video',
    'hero-video',
    'hero-background',
    'services',
    'company-pics-section',
    'patents',
    'founder-intro',
    'ai-views',
    'ai-team',
    'brands-partners',
    'contact',
    'wechat-tips',
    'back-to-top',
    'companyPicsFullscreen',
    'patentFullscreen',
    'founderStoryBtn',
    'founderStoryExpand',
    'aiViewsQuoteText',
    'aiTeamS3Grid',
    'brandsRow1',
    'brandsRow2',
    'brandsRow3',
    'brandsClientCount',
    'brandsUserCount',
    'brandsProjectCount',
  ];
  for (const file of ['pages/index.html', 'pages/en/en_index.html']) {
    const html = readServedFile(file).toString();
    for (const id of IDS) assert.match(html, new RegExp(`id="${id}"`), `${file} #${id}`);
    assert.match(html, /location\.replace\("https:" \+ location\.href/, `${file} upgrades to HTTPS`);
    assert.equal((html.match(/class="meteor"/g) || []).length, 20, `${file} meteors`);
  }
});
