// Opens and searches a full conversation store with the chat's own scripts in
// Chromium. Each figure is the median of several runs; the reference is one
// JSON.parse of the same stored record in the same page.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { launchBrowser } = require('../../tests/e2e/helpers/browser.js');

const root = path.resolve(__dirname, '../..');
const ORIGIN = 'http://bench.quorvex.test';
const CONVERSATIONS = 200;
const MESSAGES = 100;
const REPEATS = 7;
const GOAL_MS = 100;

const CHAT_SCRIPTS = [
  '/assets/js/escape-html.js',
  'chat-texts.js',
  'workspace-texts.js',
  '/assets/vendor/marked/marked.umd.js',
  '/assets/vendor/dompurify/purify.min.js',
  '/assets/vendor/katex/katex.min.js',
  '/assets/js/answer-markdown.js',
  'rich-markdown.js',
  'rich-streaming.js',
  'chat-state.js',
  'scroll-aids.js',
  'message-rows.js',
  'conversation-store.js',
  'conversations.js',
  'chat-search.js',
];

const page = `<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="UTF-8">
<link rel="stylesheet" href="/assets/css/search.css"><link rel="stylesheet" href="/assets/css/chat/workspace.css"></head>
<body class="app-search-page">
<div id="chat-container" class="chat-container active"><div id="chat-messages" class="chat-messages"></div>
<textarea id="messageInput"></textarea></div>
<button id="scroll-to-bottom-btn" class="scroll-to-bottom-btn"></button>
${CHAT_SCRIPTS.map((name) => `<script src="${name.startsWith('/') ? name : '/assets/js/chat/' + name}"></script>`).join('\n')}
</body></html>`;

// The browser libraries as scripts/build-app-dist vendors them.
const vendored = Object.fromEntries(
  fs
    .readFileSync(path.join(root, 'scripts/vendor.list'), 'utf8')
    .split('\n')
    .filter((line) => line.trim() && !line.startsWith('#'))
    .map((line) => line.trim().split(/\s+/))
    .map(([source, dest]) => ['/assets/vendor/' + dest, path.join(root, 'node_modules', source)]),
);

// Runs in the page: a store of `conversations` × `messages`, each message a
// short question or a Markdown answer of about 120 characters.
function fillStore({ conversations, messages }) {
  const saved = [];
  const start = Date.now() - conversations * 60000;
  for (let c = 0; c < conversations; c += 1) {
    const entries = [];
    for (let m = 0; m < messages; m += 1) {
      entries.push(
        m % 2 === 0
          ? { role: 'user', content: `第 ${c} 号对话的第 ${m} 个问题：10 kV 母线电压偏差多少算合格？` }
          : {
              role: 'assistant',
              content: `**结论**：按 GB/T 12325，10 kV 三相供电电压偏差为标称电压的 ±7%。\n- 测点 ${c}-${m}\n- 使用 \`A 级\` 仪表记录`,
            },
      );
    }
    saved.push({
      id: `conv-${c}`,
      title: '',
      titleEdited: false,
      createdAt: start + c * 60000,
      updatedAt: start + c * 60000,
      model: 'qwen',
      messages: entries,
    });
  }
  localStorage.clear();
  const record = {
    version: 1,
    owner: null,
    current: { id: 'conv-now', title: '', createdAt: Date.now(), updatedAt: Date.now(), model: 'qwen' },
    saved,
  };
  localStorage.setItem('quorvex_chat_conversations', JSON.stringify(record));
  return localStorage.getItem('quorvex_chat_conversations').length;
}

// Runs in the page: one open and one search, each with the layout it forces.
function openAndSearch({ id, query }) {
  const store = window.KavelApp.conversationStore;
  const readBegan = performance.now();
  JSON.parse(localStorage.getItem('quorvex_chat_conversations'));
  const readMs = performance.now() - readBegan;

  const openBegan = performance.now();
  if (!store.open(id)) throw new Error('no conversation ' + id);
  void document.getElementById('chat-messages').offsetHeight;
  const openMs = performance.now() - openBegan;
  const rows = document.querySelectorAll('#chat-messages .message').length;

  const input = document.querySelector('.chat-search-input');
  input.value = query;
  const searchBegan = performance.now();
  const result = window.KavelApp.chatSearch.run();
  void document.getElementById('chat-messages').offsetHeight;
  const searchMs = performance.now() - searchBegan;
  window.KavelApp.chatSearch.close();
  return { readMs, openMs, searchMs, rows, hits: result.hits, savedHits: result.saved.length };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function main() {
  const context = await launchBrowser({ width: 1280, height: 800 });
  try {
    await context.route(`${ORIGIN}/**`, (route) => {
      const { pathname } = new URL(route.request().url());
      if (pathname === '/bench.html') return route.fulfill({ contentType: 'text/html', body: page });
      const file = vendored[pathname] || path.join(root, 'web', pathname);
      if (!(vendored[pathname] || file.startsWith(path.join(root, 'web'))) || !fs.existsSync(file))
        return route.fulfill({ status: 404, body: '' });
      const type = file.endsWith('.css') ? 'text/css' : 'text/javascript';
      return route.fulfill({ contentType: type, body: fs.readFileSync(file) });
    });
    const browserPage = await context.newPage();
    await browserPage.goto(`${ORIGIN}/bench.html`);
    const characters = await browserPage.evaluate(fillStore, { conversations: CONVERSATIONS, messages: MESSAGES });
    const runs = [];
    for (let i = 0; i < REPEATS; i += 1) {
      // A fresh page each time: the store is read from storage as after a reload.
      await browserPage.reload();
      runs.push(await browserPage.evaluate(openAndSearch, { id: `conv-${10 + i}`, query: '第 3 号对话' }));
    }
    const last = runs[runs.length - 1];
    if (last.rows !== MESSAGES) throw new Error(`opened ${last.rows} rows, not ${MESSAGES}`);
    const read = median(runs.map((run) => run.readMs));
    const open = median(runs.map((run) => run.openMs));
    const search = median(runs.map((run) => run.searchMs));
    console.log(
      `store: ${CONVERSATIONS} conversations x ${MESSAGES} messages, ${(characters / 1e6).toFixed(2)} M characters;` +
        ` reference: reading it once (JSON.parse) ${read.toFixed(1)} ms`,
    );
    console.log(
      `open one (${last.rows} rows rendered, store written back): ${open.toFixed(1)} ms` +
        ` (${(open / read).toFixed(1)}x the read; goal ${GOAL_MS} ms: ${open < GOAL_MS ? 'met' : 'MISSED'})`,
    );
    console.log(
      `search all (${last.hits} hits highlighted, ${last.savedHits} conversations listed): ${search.toFixed(1)} ms` +
        ` (${(search / read).toFixed(1)}x the read; goal ${GOAL_MS} ms: ${search < GOAL_MS ? 'met' : 'MISSED'})`,
    );
  } finally {
    await context.close();
  }
}

main().catch((error) => {
  console.error(`chat-workspace bench: ${error.message}`);
  process.exit(1);
});
