// Measures how long the chat page takes to reopen a stored conversation whose
// answer is one unbroken line of 200,000 characters (the real page against
// the real server, in Chromium): under the message content's wrapping rule of
// the chat's style sheet, and under the rules it is compared with, in the same
// run, with the ratio of each to `overflow-wrap: anywhere` (the old rule).
//
//   QUORVEX_SERVER_BIN=… QUORVEX_FAKE_UPSTREAM_BIN=… node bench/chat-layout/long-line-bench.js
'use strict';

const { openChatSite } = require('../../tests/e2e/chat/support.js');

const LINE_LENGTH = 200000;
const REPEATS = 2;
const CONTENT = '.message-content, .model-card-content, .message-thinking-content';
const RULES = {
  'overflow-wrap: anywhere (old)': `${CONTENT} { overflow-wrap: anywhere !important; word-break: normal !important; }`,
  'style sheet': '',
  'overflow-wrap: break-word': `${CONTENT} { overflow-wrap: break-word !important; word-break: normal !important; }`,
};

async function reopenTime(site, member, rule) {
  const line = 'a1B2c3D4e5_Ωж'.repeat(Math.ceil(LINE_LENGTH / 13)).slice(0, LINE_LENGTH);
  const history = JSON.stringify([
    { role: 'user', content: '长行' },
    { role: 'assistant', content: line },
  ]);
  const page = await site.newTab(member, { storage: { chatHistory: history, selectedModel: 'qwen' } });
  if (rule) {
    await page.addInitScript((css) => {
      document.addEventListener('DOMContentLoaded', () => {
        const style = document.createElement('style');
        style.textContent = css;
        document.head.appendChild(style);
      });
    }, rule);
  }
  const start = Date.now();
  await page.goto(site.url('/pages/search.html'));
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const spent = Date.now() - start;
  const overflow = await page.evaluate(() => {
    const content = document.querySelector('#chat-messages .message.assistant .message-content');
    return content.scrollWidth - content.clientWidth;
  });
  await page.close();
  if (overflow > 1) throw new Error(`the line overflows its bubble by ${overflow} px`);
  return spent;
}

async function main() {
  const site = await openChatSite();
  try {
    const member = await site.newMember();
    const results = {};
    for (const [name, rule] of Object.entries(RULES)) {
      const times = [];
      for (let i = 0; i < REPEATS; i += 1) times.push(await reopenTime(site, member, rule));
      results[name] = Math.min(...times);
    }
    const reference = results['overflow-wrap: anywhere (old)'];
    for (const [name, ms] of Object.entries(results)) {
      console.log(`${name.padEnd(34)} ${String(ms).padStart(7)} ms   ${(ms / reference).toFixed(2)} × the old rule's`);
    }
  } finally {
    await site.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
