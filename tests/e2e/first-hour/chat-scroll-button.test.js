// The chat's scroll-to-bottom button in Chromium: it floats above the input
// bar however tall the bar grows, and at the end of a conversation the last
// answer ends above it, so it covers neither what is typed nor the newest text.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openChatSite } = require('../chat/support.js');
const { saveScreenshot } = require('../helpers/browser.js');

const SIZES = [
  { width: 1280, height: 800 },
  { width: 960, height: 600 },
  { width: 390, height: 844 },
];

function longConversation() {
  const entries = [];
  for (let i = 1; i <= 6; i += 1) {
    entries.push({ role: 'user', content: `第 ${i} 个问题` });
    entries.push({
      role: 'assistant',
      content: `第 ${i} 个回答的一行文字。\n\n`.repeat(6) + `第 ${i} 个回答到此结束。`,
    });
  }
  return JSON.stringify(entries);
}

// Where the button, the input bar and the end of the last answer sit.
function boxes() {
  const box = (element) => element.getBoundingClientRect().toJSON();
  const rows = document.querySelectorAll('#chat-messages .message.assistant .message-content');
  return {
    shown: document.getElementById('scroll-to-bottom-btn').classList.contains('show'),
    button: box(document.getElementById('scroll-to-bottom-btn')),
    bar: box(document.getElementById('messageInput').closest('.chat-mode-input-wrapper')),
    lastText: box(rows[rows.length - 1]),
  };
}

test('the scroll-to-bottom button covers neither the input nor the end of the last answer', async (t) => {
  const site = await openChatSite();
  t.after(() => site.close());
  const member = await site.newMember();

  for (const { width, height } of SIZES) {
    await t.test(`${width}x${height}`, async () => {
      const page = await site.newTab(member, {
        width,
        height,
        storage: { selectedModel: 'qwen', chatHistory: longConversation() },
      });
      // Through the launcher's address first (app mode), then the chat screen
      // restores the stored conversation.
      await page.goto(site.url('/pages/search.html?from=app'));
      await page.waitForSelector('#main-search-input');
      await page.goto(site.url('/pages/search.html'));
      await page.waitForFunction(() => document.getElementById('chat-container').classList.contains('active'));
      await page.waitForFunction(() => document.getElementById('scroll-to-bottom-btn').classList.contains('show'));
      await page.evaluate(() => window.KavelApp.chatScroll.scrollToBottom());

      let at = await page.evaluate(boxes);
      assert.ok(at.button.bottom <= at.bar.top, `above the input bar (${at.button.bottom} > ${at.bar.top})`);
      assert.ok(
        at.lastText.bottom <= at.button.top,
        `the last answer ends above it (${at.lastText.bottom} > ${at.button.top})`,
      );
      if (width === 1280) await saveScreenshot(page, 'first-hour-7-chat-scroll-button');

      // Five lines typed: the bar grows, the button rises with it.
      await page.fill('#messageInput', '一\n二\n三\n四\n五');
      await page.dispatchEvent('#messageInput', 'input');
      await page.waitForFunction(
        () =>
          document.getElementById('scroll-to-bottom-btn').getBoundingClientRect().bottom <=
          document.getElementById('messageInput').closest('.chat-mode-input-wrapper').getBoundingClientRect().top,
      );
      at = await page.evaluate(boxes);
      assert.ok(at.bar.height > 100, `the bar grew (${at.bar.height} px)`);
      await page.close();
    });
  }
});
