// The user centre page script on the real pages, fed by a scripted account
// service: what it shows for each kind of record, the avatar, the edit
// dialog's checks, and where it sends the visitor.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPage, PAGE_SET } = require('../helpers/load-page.js');
const { accountService } = require('./account-service-double.js');

const CENTRE = {
  zh: 'https://www.kavel.example/pages/user_web.html',
  en: 'https://www.kavel.example/pages/en/en_user_web.html',
};

const BASE_RECORD = { id: 42, email: 'duty@grid.example', created_at: '2026-03-04T05:06:07Z' };

async function userCentre({ language = 'zh', record, me, answers = {}, html } = {}) {
  const alerts = [];
  const service = accountService({
    '/me': me || { status: 200, json: { success: true, user: record } },
    ...answers,
  });
  const localStorage = record ? { kavel_auth_token: 'stored-token', kavel_auth_user: JSON.stringify(record) } : {};
  const page = await loadPage({
    url: CENTRE[language],
    html,
    localStorage,
    fetch: service.fetch,
    globals: { alert: (text) => alerts.push(String(text)) },
  });
  const byId = (id) => page.document.getElementById(id);
  const text = (id) => byId(id).textContent;
  // The record is shown once /me has answered.
  if (record && !me)
    await page.waitFor(() => text('userDisplayName') !== (language === 'en' ? 'Loading...' : '加载中...'));
  return { page, service, alerts, byId, text };
}

test('what the user centre shows', async (t) => {
  const zhDate = (iso) => new Date(iso).toLocaleDateString('zh-CN');
  const cases = [
    {
      name: 'a member with an expiry date',
      record: {
        ...BASE_RECORD,
        username: 'gridwatcher',
        nickname: '值班员',
        phone: '13812345678',
        is_member: true,
        subscription_expires_at: '2027-05-06T00:00:00Z',
      },
      shows: {
        userDisplayName: '值班员',
        userDisplayEmail: `duty@grid.example | 注册时间：${zhDate('2026-03-04T05:06:07Z')}`,
        userName: 'gridwatcher',
        userPhone: '138****5678',
        userId: '42',
        userNickname: '值班员',
        memberStatus: '已开通',
        memberExpires: zhDate('2027-05-06T00:00:00Z'),
      },
      statusClass: 'member-status--active',
      visibleRows: ['memberExpiresRow'],
    },
    {
      name: 'a member without an expiry date',
      record: { ...BASE_RECORD, is_member: true, subscription_expires_at: null },
      shows: { memberStatus: '已开通' },
      statusClass: 'member-status--active',
      visibleRows: [],
    },
    {
      name: 'a non-member, with the fallbacks of a bare record',
      record: { email: 'duty@grid.example', is_member: false },
      shows: {
        userDisplayName: 'duty@grid.example',
        userDisplayEmail: 'duty@grid.example | 注册时间：未知',
        userName: 'duty@grid.example',
        userPhone: '未设置',
        userId: '-',
        userNickname: '未设置',
        memberStatus: '未开通',
      },
      statusClass: 'member-status--inactive',
      visibleRows: ['memberActionRow'],
    },
    {
      name: 'a record without the membership flag',
      record: { ...BASE_RECORD, phone: '+86 13812345678' },
      shows: { memberStatus: '状态加载异常，请刷新', userPhone: '+86 138****5678' },
      statusClass: 'member-status--error',
      visibleRows: [],
    },
    {
      name: 'a phone that is not eleven digits stays as it is',
      record: { ...BASE_RECORD, phone: '1381234567', is_member: false },
      shows: { userPhone: '1381234567' },
      statusClass: 'member-status--inactive',
      visibleRows: ['memberActionRow'],
    },
    {
      name: 'the English page',
      language: 'en',
      record: { email: 'duty@grid.example', is_member: false },
      shows: {
        userDisplayEmail: 'duty@grid.example | Registered: Unknown',
        userPhone: 'Not set',
        memberStatus: 'Not active',
      },
      statusClass: 'member-status--inactive',
      visibleRows: ['memberActionRow'],
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { byId, text, page, alerts } = await userCentre({ language: c.language, record: c.record });
      for (const [id, expected] of Object.entries(c.shows)) assert.equal(text(id), expected, id);
      assert.ok(byId('memberStatus').classList.contains(c.statusClass));
      for (const row of ['memberExpiresRow', 'memberActionRow']) {
        assert.equal(byId(row).hidden, !c.visibleRows.includes(row), row);
      }
      assert.deepEqual(alerts, []);
      assert.deepEqual(page.navigations, []);
    });
  }
});

test('the statistics copy the digits of the counters, 0 when there are none', async () => {
  const markup = fs
    .readFileSync(path.join(PAGE_SET, 'pages', 'user_web.html'), 'utf8')
    .replace('<span id="analysisCount">0</span>', '<span id="analysisCount">共 12 次</span>')
    .replace('<span id="chatCount">0</span>', '<span id="chatCount">暂无</span>');
  const { text } = await userCentre({ record: { ...BASE_RECORD, is_member: false }, html: markup });
  assert.equal(text('statAnalysisCount'), '12');
  assert.equal(text('statChatCount'), '0');
});

test('the avatar address becomes an image source, never markup', async () => {
  const photo = 'https://cdn.example/a.png"><img src=x onerror="alert(1)">';
  const { page, alerts } = await userCentre({ record: { ...BASE_RECORD, is_member: false, photo } });
  for (const box of ['.user-avatar', '#navUserAvatar', '#mobileUserAvatar']) {
    const children = [...page.document.querySelector(box).children];
    assert.equal(children.length, 1, box);
    assert.equal(children[0].tagName, 'IMG', box);
    assert.equal(children[0].getAttribute('src'), photo, box);
    assert.equal(children[0].getAttribute('alt'), '头像', box);
  }
  assert.equal(page.document.querySelectorAll('img[src="x"]').length, 0);
  assert.deepEqual(alerts, []);
});

test('edit profile checks before sending', async (t) => {
  const cases = [
    { nickname: '   ', phone: '', message: '请输入昵称' },
    { nickname: '值班员', phone: '1381234567', message: '请输入正确的 11 位手机号' },
    { nickname: '值班员', phone: '138-1234-5678', message: '请输入正确的 11 位手机号' },
  ];
  for (const c of cases) {
    await t.test(c.message + ` (${JSON.stringify(c.phone)})`, async () => {
      const { byId, text, service, page } = await userCentre({ record: { ...BASE_RECORD, is_member: false } });
      byId('btnEditProfile').click();
      byId('editNickname').value = c.nickname;
      byId('editPhone').value = c.phone;
      byId('editProfileForm').dispatchEvent(new page.window.Event('submit', { cancelable: true }));
      assert.equal(text('editProfileMessage'), c.message);
      assert.ok(byId('editProfileMessage').classList.contains('form-message--error'));
      assert.equal(byId('editProfileModal').hidden, false);
      assert.deepEqual(
        service.requests.filter((r) => r.route === '/update-profile'),
        [],
      );
    });
  }

  await t.test('a refusal keeps the dialog open with the error', async () => {
    const { byId, text, page } = await userCentre({
      record: { ...BASE_RECORD, nickname: '旧', is_member: false },
      answers: { '/update-profile': { status: 400, json: { success: false, error: '昵称包含无效字符' } } },
    });
    byId('btnEditProfile').click();
    assert.equal(byId('editNickname').value, '旧');
    byId('editNickname').value = '新';
    byId('editProfileForm').dispatchEvent(new page.window.Event('submit', { cancelable: true }));
    await page.waitFor(() => text('editProfileMessage') === '昵称包含无效字符');
    assert.equal(byId('editProfileModal').hidden, false);
  });
});

test('where the user centre sends the visitor', async (t) => {
  await t.test('logged out: alert, then the log-in page returning here', async () => {
    const { alerts, page } = await userCentre({});
    assert.deepEqual(alerts, ['请先登录']);
    assert.equal(
      page.navigations[0].url,
      'https://www.kavel.example/pages/login.html?redirect=' + encodeURIComponent(CENTRE.zh),
    );
  });

  await t.test('an ended session: alert, then the English log-in page returning here', async () => {
    const { alerts, page } = await userCentre({
      language: 'en',
      record: BASE_RECORD,
      me: { status: 401, json: { success: false, error: '登录已过期' } },
    });
    await page.waitFor(() => page.navigations.length > 0);
    assert.deepEqual(alerts, ['Session expired. Please log in again.']);
    assert.equal(
      page.navigations[0].url,
      'https://www.kavel.example/pages/en/en_login.html?redirect=' + encodeURIComponent(CENTRE.en),
    );
    assert.equal(page.localStorage.getItem('kavel_auth_token'), null);
  });

  await t.test('log-out from the small-screen menu lands on the home page', async () => {
    const { byId, page } = await userCentre({
      record: { ...BASE_RECORD, is_member: false },
      answers: { '/logout': { status: 200, json: { success: true } } },
    });
    byId('mobileUserLogout').click();
    await page.waitFor(() => page.navigations.length > 0);
    assert.equal(page.navigations[0].url, 'https://www.kavel.example/pages/index.html');
    assert.equal(page.localStorage.getItem('kavel_auth_user'), null);
  });
});

test('the user centres move to HTTPS on public hosts only', async (t) => {
  const cases = [
    ['http://www.kavel.example/pages/user_web.html?tab=1', 'https://www.kavel.example/pages/user_web.html?tab=1'],
    ['http://www.kavel.example/pages/en/en_user_web.html', 'https://www.kavel.example/pages/en/en_user_web.html'],
    ['https://www.kavel.example/pages/user_web.html', null],
    ['http://127.0.0.1:8001/pages/user_web.html', null],
    ['http://dev.localhost:8001/pages/user_web.html', null],
    ['quorvex://localhost/pages/user_web.html', null],
  ];
  for (const [url, upgraded] of cases) {
    await t.test(url, async () => {
      const page = await loadPage({ url, globals: { alert() {} } });
      const replaced = page.navigations.filter((navigation) => navigation.replace).map((navigation) => navigation.url);
      assert.deepEqual(replaced, upgraded ? [upgraded] : []);
    });
  }
});
