// The chat page's controls in jsdom: where a toolbar menu opens, the twin
// toolbars kept in step, dark mode, the suggestion panels, Escape, the polite
// announcer, and the older layouts on the same page script.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openChat, modelAnswers } = require('./support/chat-page.js');
const { streamResponse, readsOf, textChunk } = require('./support/streams.js');

// ---- menu placement ----------------------------------------------------------------------

const VIEWPORT = { width: 1280, height: 800 };
const PLACEMENTS = [
  {
    name: 'a button 100 px from the top of an 800 px window with a 300 px menu opens downwards',
    button: { top: 100, bottom: 132, left: 500, width: 100 },
    menu: { height: 300, width: 240 },
    expected: { opensUp: false, top: 140, maxHeight: 320, left: 430, minWidth: 240 },
  },
  {
    name: 'near the bottom it opens upwards, its bottom 8 px above the button',
    button: { top: 700, bottom: 732, left: 500, width: 100 },
    menu: { height: 300, width: 240 },
    expected: { opensUp: true, bottom: 108, maxHeight: 320, left: 430, minWidth: 240 },
  },
  {
    name: 'at the left edge it keeps a 12 px margin',
    button: { top: 700, bottom: 732, left: 0, width: 40 },
    menu: { height: 200, width: 240 },
    expected: { opensUp: true, bottom: 108, maxHeight: 320, left: 12, minWidth: 240 },
  },
  {
    name: 'at the right edge it keeps a 12 px margin',
    button: { top: 700, bottom: 732, left: 1250, width: 30 },
    menu: { height: 200, width: 260 },
    expected: { opensUp: true, bottom: 108, maxHeight: 320, left: 1008, minWidth: 240 },
  },
  {
    name: 'with room on neither side it takes the larger, and the height shrinks to fit',
    button: { top: 150, bottom: 182, left: 500, width: 100 },
    menu: { height: 300, width: 240 },
    viewport: { width: 1280, height: 330 },
    expected: { opensUp: true, bottom: 188, maxHeight: 130, left: 430, minWidth: 240 },
  },
  {
    name: 'an unknown height counts as 280 px, and a wide button widens the menu',
    button: { top: 250, bottom: 282, left: 100, width: 300 },
    menu: { height: 0, width: 0 },
    expected: { opensUp: false, top: 290, maxHeight: 320, left: 100, minWidth: 300 },
  },
  {
    name: 'a short window caps the height at 45 % of it, never under 120 px',
    button: { top: 200, bottom: 232, left: 500, width: 100 },
    menu: { height: 300, width: 240 },
    viewport: { width: 800, height: 240 },
    expected: { opensUp: true, bottom: 48, maxHeight: 120, left: 430, minWidth: 240 },
  },
];

test('menu placement', async (t) => {
  const page = await openChat();
  const { placeMenu } = page.window.KavelApp.menuPlacement;
  for (const { name, button, menu, viewport = VIEWPORT, expected } of PLACEMENTS) {
    await t.test(name, () => {
      assert.deepEqual({ ...placeMenu(button, menu, viewport) }, expected);
    });
  }
  page.close();
});

// ---- toolbars ------------------------------------------------------------------------------

function giveSize(element, box = { top: 700, bottom: 732, left: 300, right: 390, width: 90, height: 32 }) {
  element.getBoundingClientRect = () => box;
}

test('a model chosen in one toolbar shows on both, is stored and closes the menu', async () => {
  const page = await openChat();
  const { document } = page;
  const button = document.getElementById('model-selector-btn');
  giveSize(button);
  button.click();
  const menu = document.getElementById('model-selector-dropdown');
  assert.equal(menu.classList.contains('show'), true);
  assert.equal(
    menu.parentNode,
    document.querySelector('main'),
    "an open menu lives at the end of the page's main part",
  );
  assert.equal(button.getAttribute('aria-expanded'), 'true');

  menu.querySelector('[data-model="deepseek"]').click();
  assert.equal(page.window.KavelApp.chat.selectedModel, 'deepseek');
  assert.equal(page.localStorage.getItem('selectedModel'), 'deepseek');
  for (const prefix of ['', 'initial-']) {
    const shown = document.getElementById(prefix + 'model-selector-btn');
    assert.equal(shown.classList.contains('model-selector-logo-only'), true);
    assert.equal(document.querySelector(`#${prefix}model-selector-icon img`).alt, 'DeepSeek');
    assert.equal(document.getElementById(prefix + 'model-selector-text').textContent, '');
    assert.equal(
      document.querySelector(`#${prefix}model-selector-dropdown [data-model="deepseek"]`).classList.contains('active'),
      true,
    );
  }
  assert.equal(menu.classList.contains('show'), false);
  assert.equal(menu.parentNode.id, 'dual-model-selector-wrapper', 'a closed menu goes home');
  assert.equal(menu.getAttribute('style') || '', '', 'no placement style is left');
  page.close();
});

test('menus open one at a time, and a click elsewhere or Escape closes them', async () => {
  const page = await openChat();
  const { document, window } = page;
  const modelButton = document.getElementById('model-selector-btn');
  const expertButton = document.getElementById('initial-expert-selector-btn');
  giveSize(modelButton);
  giveSize(expertButton);
  const open = () => [...document.querySelectorAll('.toolbar-selector-dropdown.show')].map((menu) => menu.id);

  modelButton.click();
  assert.deepEqual(open(), ['model-selector-dropdown']);
  expertButton.click();
  assert.deepEqual(open(), ['initial-expert-selector-dropdown']);
  expertButton.click();
  assert.deepEqual(open(), [], 'a second click closes it');

  modelButton.click();
  document.querySelector('.search-heading').click();
  assert.deepEqual(open(), []);

  modelButton.click();
  document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  assert.deepEqual(open(), []);
  assert.equal(document.activeElement, modelButton, 'the focus returns to the button');
  page.close();
});

test('a selector hidden while an expert answers opens nothing', async () => {
  const page = await openChat({ storage: { selectedExpert: 'distribution' } });
  page.document.getElementById('model-selector-btn').click();
  assert.equal(page.document.querySelector('.toolbar-selector-dropdown.show'), null);
  page.close();
});

test('an expert option in the menu chooses that expert', async () => {
  const page = await openChat();
  const { document } = page;
  const button = document.getElementById('expert-selector-btn');
  giveSize(button);
  button.click();
  document.querySelector('#expert-selector-dropdown [data-expert="power_quality"]').click();
  assert.equal(page.window.KavelApp.chat.selectedExpert, 'power_quality');
  assert.equal(document.getElementById('initial-expert-selector-text').textContent, '电能质量专家');
  assert.equal(document.querySelector('.toolbar-selector-dropdown.show'), null);
  page.close();
});

// ---- dark mode -----------------------------------------------------------------------------

// A colour-scheme preference the test can change while the page runs.
function systemScheme(dark) {
  const listeners = [];
  const query = {
    get matches() {
      return dark;
    },
    addEventListener: (type, listener) => listeners.push(listener),
    removeEventListener() {},
  };
  return {
    install(window) {
      window.matchMedia = (text) =>
        text === '(prefers-color-scheme: dark)' ? query : { matches: false, addEventListener() {} };
    },
    change(nowDark) {
      dark = nowDark;
      listeners.forEach((listener) => listener({ matches: nowDark }));
    },
  };
}

function darkState(page) {
  const { document } = page;
  return {
    dark: document.getElementById('chat-container').classList.contains('dark-mode'),
    body: document.body.classList.contains('app-theme-dark'),
    icon: document.getElementById('dark-mode-icon').textContent,
  };
}

const DARK_CASES = [
  { name: 'no stored choice, a light system', stored: undefined, system: false, dark: false },
  { name: 'no stored choice, a dark system', stored: undefined, system: true, dark: true },
  { name: 'a stored "true" on a light system', stored: 'true', system: false, dark: true },
  { name: 'a stored "false" on a dark system', stored: 'false', system: true, dark: false },
];

for (const { name, stored, system, dark } of DARK_CASES) {
  test(`dark mode at load with ${name}: ${dark ? 'dark' : 'light'}`, async () => {
    const scheme = systemScheme(system);
    const page = await openChat({ storage: stored ? { chatDarkMode: stored } : {}, beforeParse: scheme.install });
    assert.deepEqual(darkState(page), { dark, body: dark, icon: dark ? '☀️' : '🌙' });
    page.close();
  });
}

test('the system preference is followed until the user chooses; then the choice holds', async () => {
  const scheme = systemScheme(false);
  const page = await openChat({ beforeParse: scheme.install });
  scheme.change(true);
  assert.equal(darkState(page).dark, true, 'followed while nothing is stored');
  page.document.getElementById('dark-mode-toggle').click();
  assert.deepEqual(darkState(page), { dark: false, body: false, icon: '🌙' });
  assert.equal(page.localStorage.getItem('chatDarkMode'), 'false');
  scheme.change(true);
  assert.equal(darkState(page).dark, false, 'the stored choice wins');
  page.close();
});

// ---- suggestions, Escape and the announcer -----------------------------------------------------

test('a chat suggestion is sent at once; an initial one goes through the initial screen', async () => {
  const page = await openChat({ selectedModel: 'qwen', upstream: modelAnswers({ 'qwen-turbo': ['好的'] }) });
  const { document } = page;
  document.getElementById('toggle-suggestions').checked = true;
  document.querySelectorAll('#suggestion-panel-initial .suggestion-item')[2].click();
  await page.waitFor(() => page.proxyCalls().length === 1);
  await page.settled();
  assert.equal(page.onChatScreen(), true);
  assert.equal(document.getElementById('toggle-suggestions').checked, false, 'the panel closes');
  assert.equal(page.proxyCalls()[0].body.messages.at(-1).content, '🔌 功率因数低于 0.85 如何整改？');

  document.querySelectorAll('#suggestion-panel-chat .suggestion-item')[19].click();
  await page.waitFor(() => page.proxyCalls().length === 2);
  await page.settled();
  assert.equal(page.proxyCalls()[1].body.messages.at(-1).content, '母线电压越限 10kV 典型处置流程');
  assert.equal(document.querySelectorAll('#suggestion-panel-chat .suggestion-item').length, 20);
  assert.equal(document.querySelectorAll('#suggestion-panel-initial .suggestion-item').length, 14);
  page.close();
});

test('Escape stops a streaming answer: what arrived stays on screen, nothing is stored', async () => {
  const upstream = (call) =>
    streamResponse(readsOf('', [textChunk('先断开'), textChunk('上级开关')]), {
      signal: call.init.signal,
      holdOpen: true,
    });
  const page = await openChat({ selectedModel: 'qwen', upstream });
  await page.ask('越级跳闸', { from: 'initial' });
  await page.waitFor(() => page.rows().some((row) => row.text === '先断开上级开关'));
  page.document.dispatchEvent(new page.window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  await page.settled();
  assert.equal(page.proxyCalls()[0].init.signal.aborted, true);
  assert.deepEqual(
    page.rows().map((row) => row.text),
    ['越级跳闸', '先断开上级开关'],
  );
  assert.deepEqual(page.stored(), [{ role: 'user', content: '越级跳闸' }]);
  assert.equal(page.document.getElementById('messageInput').disabled, false);
  page.close();
});

test('screen readers hear the finished answer once, through the polite announcer', async () => {
  const page = await openChat({
    selectedModel: 'qwen',
    upstream: modelAnswers({ 'qwen-turbo': ['投入', '电容器组。'] }),
  });
  const list = page.document.getElementById('chat-messages');
  const announcer = page.document.getElementById('chat-announcer');
  assert.equal(list.getAttribute('aria-live'), 'off', 'the streaming list itself is not announced');
  assert.equal(announcer.getAttribute('aria-live'), 'polite');
  const announced = [];
  new page.window.MutationObserver(() => announced.push(announcer.textContent)).observe(announcer, {
    childList: true,
    characterData: true,
    subtree: true,
  });
  await page.ask('功率因数低', { from: 'initial' });
  await page.settled();
  await page.waitFor(() => announced.length > 0);
  assert.deepEqual(
    announced.map((text) => text.replace(/\s*复制$/, '')),
    ['投入电容器组。'],
  );
  page.close();
});

// ---- the older layouts ----------------------------------------------------------------------------

const VARIANTS = [
  {
    path: '/pages/02_search.html',
    title: 'AI 对话搜索 - 澄岳科技',
    examples: 24,
    first: '⚡ 变压器重瓦斯动作排查 SOP',
    eighteenth: 'AVC 自动电压控制参数优化建议',
  },
  {
    path: '/pages/en/en_search.html',
    title: 'AI Search - Kavel Tech',
    examples: 24,
    first: '⚡ Buchholz relay heavy gas trip SOP',
    eighteenth: 'AVC automatic voltage control tuning tips',
  },
];

for (const { path, title, examples, first, eighteenth } of VARIANTS) {
  test(`${path}: examples show on focus and a click sends one on the same page script`, async () => {
    const page = await openChat({ path, selectedModel: 'qwen', upstream: modelAnswers({ 'qwen-turbo': ['答'] }) });
    const { document } = page;
    assert.equal(document.title, title);
    const queries = [...document.querySelectorAll('#examples-section .example-query')].map((node) => node.textContent);
    assert.equal(queries.length, examples);
    assert.deepEqual([queries[0], queries[17]], [first, eighteenth]);
    const input = document.querySelector('#initial-search-section .search-input');
    input.dispatchEvent(new page.window.FocusEvent('focus'));
    assert.equal(document.getElementById('examples-section').classList.contains('visible'), true);
    document.querySelector('#examples-section .example-query').click();
    await page.waitFor(() => page.proxyCalls().length === 1);
    await page.settled();
    assert.equal(document.getElementById('examples-section').classList.contains('visible'), false);
    assert.equal(page.onChatScreen(), true);
    assert.equal(page.proxyCalls()[0].body.messages[0].content, first);
    assert.deepEqual(page.missingAssets, []);
    page.close();
  });
}

const THEMES = [
  {
    path: '/pages/02_search.html',
    expert: 'scada',
    send: '📡',
    placeholder: '向电力监控专家提问...',
    none: '输入您的问题...',
  },
  {
    path: '/pages/en/en_search.html',
    expert: 'protection',
    send: '🛡️',
    placeholder: 'Ask protection expert...',
    none: 'Enter your question...',
  },
];

for (const { path, expert, send, placeholder, none } of THEMES) {
  test(`${path}: an expert colours the input bar and its send button`, async () => {
    const page = await openChat({ path, storage: { selectedExpert: expert } });
    const { document, window } = page;
    const container = document.getElementById('chat-input-container');
    assert.equal(container.classList.contains('expert-theme-' + expert), true);
    assert.equal(document.getElementById('sendButton').textContent, send);
    assert.equal(document.getElementById('messageInput').placeholder, placeholder);
    window.enterMeetingInputMode();
    assert.notEqual(
      document.getElementById('messageInput').placeholder,
      placeholder,
      'the meeting mode asks for a topic',
    );
    window.clearMeetingInputMode();
    assert.equal(document.getElementById('messageInput').placeholder, placeholder);
    window.KavelApp.expertChoice.chooseExpert('none');
    assert.deepEqual(
      [
        [...container.classList].some((name) => name.startsWith('expert-theme-')),
        document.getElementById('sendButton').textContent,
        document.getElementById('messageInput').placeholder,
      ],
      [false, '✈️', none],
    );
    page.close();
  });
}
