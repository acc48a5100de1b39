// The chat page's layout in Chromium against the real server: the toolbars and
// their window-placed menus, dark mode, the question arrows, keyboard focus,
// and the two older layouts, at 1280 × 800 and 390 × 844, with screenshots.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openChatSite, ask, settled, screenshot } = require('./support.js');

const SIZES = [
  { width: 1280, height: 800 },
  { width: 390, height: 844 },
];

function conversation(questions) {
  const entries = [];
  questions.forEach((question, index) => {
    entries.push({ role: 'user', content: question });
    entries.push({ role: 'assistant', content: ('第 ' + (index + 1) + ' 个回答。\n\n').repeat(8) });
  });
  return JSON.stringify(entries);
}

// Where an open menu sits against the window and its button.
function menuBox({ menuId, buttonId }) {
  const menu = document.getElementById(menuId).getBoundingClientRect();
  const button = document.getElementById(buttonId).getBoundingClientRect();
  return {
    // At the end of the page's main part (inside its landmarks), drawn above what it covers.
    inMain: document.getElementById(menuId).parentNode === document.querySelector('main'),
    onTop: [
      [menu.left + 16, menu.top + 16],
      [menu.right - 16, menu.bottom - 16],
      [(menu.left + menu.right) / 2, (menu.top + menu.bottom) / 2],
    ].every(([x, y]) => document.getElementById(menuId).contains(document.elementFromPoint(x, y))),
    left: menu.left,
    right: window.innerWidth - menu.right,
    above: menu.bottom <= button.top,
    gap: button.top - menu.bottom,
    top: menu.top,
  };
}

test('chat layout', async (t) => {
  const site = await openChatSite();
  t.after(() => site.close());
  const member = await site.newMember();

  for (const { width, height } of SIZES) {
    const size = `${width}x${height}`;

    await t.test(`${size}: toolbars, menus, dark mode and the question arrows`, async () => {
      const page = await site.newTab(member, {
        width,
        height,
        storage: {
          selectedModel: 'qwen',
          chatDarkMode: 'false',
          chatHistory: conversation(['第一问', '第二问', '第三问']),
        },
      });
      await page.goto(site.url('/pages/search.html?from=app'));
      await page.waitForSelector('#main-search-input');
      await screenshot(page, `layout-initial-${size}`);

      // The initial toolbar's expert menu opens at the end of main, inside the window.
      await page.click('#initial-expert-selector-btn');
      await page.waitForFunction(() =>
        document.getElementById('initial-expert-selector-dropdown').classList.contains('is-toolbar-fixed'),
      );
      const initialMenu = await page.evaluate(menuBox, {
        menuId: 'initial-expert-selector-dropdown',
        buttonId: 'initial-expert-selector-btn',
      });
      assert.equal(initialMenu.inMain, true);
      assert.equal(initialMenu.onTop, true, 'nothing covers the open menu');
      assert.ok(
        initialMenu.left >= 12 && initialMenu.right >= 12,
        `12 px margins (${initialMenu.left}, ${initialMenu.right})`,
      );
      await screenshot(page, `layout-initial-menu-${size}`);
      await page.keyboard.press('Escape');
      assert.equal(await page.isVisible('#initial-expert-selector-dropdown'), false);

      // The chat screen: the model menu opens upwards above the input bar at the foot.
      await page.goto(site.url('/pages/search.html'));
      await page.waitForFunction(() => document.getElementById('chat-container').classList.contains('active'));
      await page.click('#model-selector-btn');
      await page.waitForFunction(() =>
        document.getElementById('model-selector-dropdown').classList.contains('opens-up'),
      );
      const chatMenu = await page.evaluate(menuBox, {
        menuId: 'model-selector-dropdown',
        buttonId: 'model-selector-btn',
      });
      assert.equal(chatMenu.above, true);
      assert.equal(chatMenu.onTop, true, 'nothing covers the open menu');
      assert.ok(Math.abs(chatMenu.gap - 8) < 1.5, `8 px above its button (${chatMenu.gap})`);
      assert.ok(chatMenu.top >= 12, 'inside the window');
      await screenshot(page, `layout-chat-menu-${size}`);
      await page.click('#model-selector-dropdown [data-model="compare"]');
      assert.equal(await page.textContent('#initial-model-selector-text'), '双模型', 'both toolbars in step');

      // Question arrows: up from the end goes to an earlier question.
      await page.evaluate(() => window.KavelApp.chatScroll.scrollToBottom());
      await page.mouse.move(width - 20, height / 2);
      await page.waitForFunction(() => document.getElementById('message-navigation').classList.contains('nav-visible'));
      const before = await page.evaluate(() => document.getElementById('chat-messages').scrollTop);
      await page.click('#nav-arrow-up');
      await page.waitForFunction((start) => document.getElementById('chat-messages').scrollTop < start - 20, before);
      await page.waitForFunction(() => !document.getElementById('nav-arrow-down').disabled);

      // Dark mode, chosen and stored.
      await page.click('#dark-mode-toggle');
      assert.equal(await page.evaluate(() => localStorage.getItem('chatDarkMode')), 'true');
      assert.equal(await page.textContent('#dark-mode-icon'), '☀️');
      await screenshot(page, `layout-chat-dark-${size}`);
      await page.reload();
      await page.waitForFunction(() => document.getElementById('chat-container').classList.contains('dark-mode'));
      assert.deepEqual(page.pageErrors, []);
      await page.close();
    });

    await t.test(`${size}: every control of the chat bar is reached by Tab with a visible focus`, async () => {
      const page = await site.newTab(member, { width, height, storage: { selectedModel: 'qwen' } });
      await page.goto(site.url('/pages/search.html?from=app'));
      await ask(page, '键盘可达吗？', { from: 'initial' });
      await settled(page);
      await page.focus('#messageInput');
      const reached = [];
      for (let step = 0; step < 12; step += 1) {
        await page.keyboard.press('Tab');
        reached.push(
          await page.evaluate(() => {
            const active = document.activeElement;
            const style = getComputedStyle(active);
            return {
              id: active.id || active.className,
              outlined: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0,
            };
          }),
        );
      }
      const ids = reached.map((entry) => entry.id);
      for (const id of [
        'suggest-btn-chat',
        'model-selector-btn',
        'expert-selector-btn',
        'dark-mode-toggle',
        'clear-chat-btn',
        'meeting-btn',
        'sendButton',
      ]) {
        const found = reached.find((entry) => entry.id === id);
        assert.ok(found, `${id} is reached (${ids.join(', ')})`);
        assert.equal(found.outlined, true, `${id} shows its focus`);
      }
      await page.close();
    });

    for (const variant of ['/pages/02_search.html', '/pages/en/en_search.html']) {
      const name = variant.includes('/en/') ? 'en_search' : '02_search';
      await t.test(`${size}: ${name} runs a question on the same page script`, async () => {
        const page = await site.newTab(member, { width, height, storage: { selectedModel: 'qwen' } });
        await page.goto(site.url(variant));
        await page.waitForSelector('#initial-search-section .search-input');
        await page.focus('#initial-search-section .search-input');
        await page.waitForSelector('#examples-section.visible');
        await screenshot(page, `${name}-initial-${size}`);
        await page.click('#examples-section .example-query >> nth=2');
        const state = await settled(page);
        assert.equal(state.chatScreen, true);
        assert.equal(state.rows.length, 2);
        assert.equal(state.rows[1].kind, 'assistant qwen');
        await screenshot(page, `${name}-chat-${size}`);
        assert.deepEqual(page.pageErrors, []);
        await page.close();
      });
    }

    await t.test(`${size}: one unbroken 200,000-character line wraps inside its bubble`, async () => {
      const line = 'a1B2c3D4e5_Ωж'.repeat(15400).slice(0, 200000);
      const page = await site.newTab(member, {
        width,
        height,
        storage: {
          selectedModel: 'qwen',
          chatHistory: JSON.stringify([
            { role: 'user', content: line },
            { role: 'assistant', content: line },
          ]),
        },
      });
      await page.goto(site.url('/pages/search.html'));
      const boxes = await page.evaluate(() =>
        [...document.querySelectorAll('#chat-messages .message-content')].map((content) => ({
          width: content.getBoundingClientRect().width <= document.getElementById('chat-messages').clientWidth,
          overflow: content.scrollWidth - content.clientWidth,
          inWindow: content.getBoundingClientRect().right <= window.innerWidth,
          wraps: content.getBoundingClientRect().height > 20 * parseFloat(getComputedStyle(content).lineHeight),
        })),
      );
      assert.equal(boxes.length, 2);
      for (const box of boxes) assert.deepEqual(box, { width: true, overflow: 0, inWindow: true, wraps: true });
      assert.equal(
        await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth),
        true,
        'no sideways scrolling',
      );
      await page.close();
    });
  }
});
