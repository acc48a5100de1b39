// The chat pages (the chat page, the classic layout and the English chat
// page, which has the classic layout), served by the real quorvex-server, audited with axe-core's WCAG
// 2.0/2.1 A and AA rules and its best-practice rules in Chromium, at a desktop
// and a phone size, signed in as a member, on the first screen and on the
// chat screen with a conversation, and with what the user opens there (the
// suggestion panel, the model and expert menus, the meeting dialog, dark
// mode). A new chat page or state is one row of PAGES and must come in clean,
// or with each finding it keeps listed as an exception with its reason (and
// in docs/accessibility.md).
'use strict';

const { auditRows } = require('./audit-rows.js');

// A stored conversation whose answer uses what the answer renderer draws:
// headings, a list, a table, code and a link.
const CONVERSATION = [
  { role: 'user', content: '功率因数低于 0.85 如何整改？' },
  {
    role: 'assistant',
    content: [
      '## 整改步骤',
      '',
      '1. 测量各馈线的**有功**与**无功**功率；',
      '2. 按缺额投入电容补偿，谐波大时选 *SVG*。',
      '',
      '| 项目 | 目标 |',
      '|---|---|',
      '| 功率因数 | ≥ 0.9 |',
      '| THD | < 5% |',
      '',
      '```',
      'Qc = P × (tanφ1 − tanφ2)',
      '```',
      '',
      '参考 [配电监控](https://plant.example/scada)。',
    ].join('\n'),
  },
];

// The page's scripts have bound its controls.
function chatPageReady() {
  return typeof window.performSearch === 'function' && window.KavelApp && window.KavelApp.chat;
}

function chatScreenShown() {
  return (
    document.getElementById('chat-container').classList.contains('active') &&
    document.querySelectorAll('#chat-messages .message').length > 0
  );
}

// Stores the conversation and opens the page again, which then continues it
// on the chat screen.
async function withConversation(page) {
  await page.evaluate((entries) => localStorage.setItem('chatHistory', JSON.stringify(entries)), CONVERSATION);
  await page.reload({ waitUntil: 'domcontentloaded' });
  await page.waitForFunction(chatScreenShown);
}

function then(...steps) {
  return async (page) => {
    for (const step of steps) await step(page);
  };
}

const click = (selector) => (page) => page.click(selector);
const waitFor = (selector) => (page) => page.waitForSelector(selector);

const openSuggestions = (pill) => then(click(pill), waitFor(`${pill}.suggest-open`));
const openMenu = (button) => then(click(button), waitFor(`${button}[aria-expanded="true"]`));
const openMeetingIntro = then(click('#initial-meeting-btn'), waitFor('#meeting-intro-overlay.show'));
const darkMode = then(click('#dark-mode-toggle'), waitFor('#chat-container.dark-mode'));

// The app client's look: the tab came through the launcher.
async function inAppMode(page) {
  await page.evaluate(() => sessionStorage.setItem('kavel_app_tool', '1'));
  await page.reload({ waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => document.documentElement.classList.contains('app-client') && window.performSearch);
}

// In app mode the app client sets the viewport as the app look asks (see
// pages.test.js).
const APP_MODE_VIEWPORT = {
  rule: 'meta-viewport',
  target: 'meta[name="viewport"]',
  reason: 'in app mode the app client sets the viewport to "maximum-scale=1.0, user-scalable=no", as the app look asks',
};

// One row per page and state (the fields are described in audit-rows.js).
const pageRows = (page, path) => (state, fields) => ({
  name: `${page}${state}`,
  path,
  account: 'member',
  ready: chatPageReady,
  ...fields,
});

// The chat page (Chinese): the first screen with its action bar, and the chat screen.
const chat = pageRows('chat', '/pages/search.html');
const CHAT_ROWS = [
  chat(''),
  chat(', suggestions', { prepare: openSuggestions('#suggest-btn-initial') }),
  chat(', model menu', { prepare: openMenu('#initial-model-selector-btn') }),
  chat(', expert menu', { prepare: openMenu('#initial-expert-selector-btn') }),
  chat(', meeting dialog', { prepare: openMeetingIntro }),
  chat(', conversation', { prepare: withConversation }),
  chat(', conversation, suggestions', { prepare: then(withConversation, openSuggestions('#suggest-btn-chat')) }),
  chat(', conversation, dark mode', { prepare: then(withConversation, darkMode) }),
  chat(', app mode', { prepare: inAppMode, exceptions: [APP_MODE_VIEWPORT] }),
  chat(', app mode, conversation', { prepare: then(inAppMode, withConversation), exceptions: [APP_MODE_VIEWPORT] }),
];

// The classic layout, in Chinese and as the English chat page.
function classicRows(page, path) {
  const row = pageRows(page, path);
  return [
    row(''),
    row(', examples', {
      prepare: then(click('#initial-search-section .search-input'), waitFor('#examples-section.visible')),
    }),
    row(', conversation', { prepare: withConversation }),
    row(', conversation, model menu', { prepare: then(withConversation, openMenu('#model-selector-btn')) }),
    row(', conversation, expert menu', { prepare: then(withConversation, openMenu('#expert-selector-btn')) }),
    row(', conversation, dark mode', { prepare: then(withConversation, darkMode) }),
  ];
}

const PAGES = [
  ...CHAT_ROWS,
  ...classicRows('classic chat (zh)', '/pages/02_search.html'),
  ...classicRows('chat (en)', '/pages/en/en_search.html'),
];

auditRows(PAGES);
