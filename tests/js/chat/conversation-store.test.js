// The saved conversations beside chatHistory: bounded with a notice (by count
// and by a full storage), versioned and owned, gone at log-out; export file
// names; a regeneration that fails gives the old answer back.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openChat } = require('./support/chat-page.js');
const { MemoryStorage } = require('../helpers/load-page.js');
const { jsonResponse, streamResponse, readsOf, answerStream } = require('./support/streams.js');

const STORE_KEY = 'quorvex_chat_conversations';
const OWNER = 'email:member@plant.example';

function conversation(index, content = '答') {
  return {
    id: `conv-${index}`,
    title: '',
    titleEdited: false,
    createdAt: 1000 + index,
    updatedAt: 1000 + index,
    model: 'qwen',
    messages: [
      { role: 'user', content: `问题 ${index}` },
      { role: 'assistant', content },
    ],
  };
}

function store(saved, { version = 1, owner = OWNER } = {}) {
  return JSON.stringify({
    version,
    owner,
    current: { id: 'conv-now', title: '', createdAt: 5000, updatedAt: 5000, model: 'qwen' },
    saved,
  });
}

const HISTORY = JSON.stringify([
  { role: 'user', content: '当前的问题' },
  { role: 'assistant', content: '当前的回答' },
]);

function savedIds(page) {
  return JSON.parse(page.localStorage.getItem(STORE_KEY)).saved.map((item) => item.id);
}

test('past 200 saved conversations the oldest go, with a notice', async () => {
  const saved = Array.from({ length: 200 }, (_, index) => conversation(index));
  const page = await openChat({ storage: { [STORE_KEY]: store(saved), chatHistory: HISTORY } });
  try {
    page.window.KavelApp.conversations.startNew();
    const ids = savedIds(page);
    assert.equal(ids.length, 200);
    assert.ok(!ids.includes('conv-0'), 'the oldest is dropped');
    assert.equal(ids[0], 'conv-now', 'the conversation put aside is the newest');
    const notice = page.document.getElementById('chat-workspace-notice');
    assert.equal(notice.hidden, false);
    assert.equal(notice.textContent.replace('×', ''), '已保存的对话超过 200 个，最早的 1 个已删除。');
    assert.equal(page.localStorage.getItem('chatHistory'), '[]');
  } finally {
    page.close();
  }
});

// A local storage that refuses, as a browser's does, a write past its quota (in code units).
class SmallStorage extends MemoryStorage {
  constructor(entries, quota) {
    super(entries);
    this.quota = quota;
  }

  setItem(key, value) {
    const others = [...this._map]
      .filter(([name]) => name !== key)
      .reduce((sum, [name, text]) => sum + name.length + text.length, 0);
    if (others + key.length + String(value).length > this.quota) throw new Error('QuotaExceededError');
    super.setItem(key, value);
  }
}

test('a full storage drops the oldest until the list fits', async () => {
  // The store and the open conversation fit; the store with that conversation put aside in it does not.
  const big = '长'.repeat(40000);
  const record = store(Array.from({ length: 6 }, (_, index) => conversation(index, big)));
  const history = JSON.stringify([
    { role: 'user', content: '当前的问题' },
    { role: 'assistant', content: '大'.repeat(30000) },
  ]);
  const entries = {
    kavel_auth_token: 'token-7f3a',
    kavel_auth_user: JSON.stringify({ email: 'member@plant.example', nickname: '值班员', is_member: true }),
    [STORE_KEY]: record,
    chatHistory: history,
  };
  const page = await openChat({ storage: new SmallStorage(entries, record.length + history.length + 20000) });
  try {
    page.window.KavelApp.conversations.startNew();
    const ids = savedIds(page);
    assert.ok(ids.length < 7 && ids.length > 0, `${ids.length} kept`);
    assert.equal(ids[0], 'conv-now');
    assert.deepEqual(
      ids.slice(1),
      ['conv-5', 'conv-4', 'conv-3', 'conv-2', 'conv-1', 'conv-0'].slice(0, ids.length - 1),
      'the newest stay',
    );
    assert.match(
      page.document.getElementById('chat-workspace-notice').textContent,
      new RegExp(`最早的 ${7 - ids.length} 个已删除`),
    );
  } finally {
    page.close();
  }
});

const NOT_USED = [
  { name: 'another version', record: store([conversation(1)], { version: 2 }) },
  { name: 'another account', record: store([conversation(1)], { owner: 'email:other@plant.example' }) },
  { name: 'unreadable', record: '{"version": 1, "saved": [' },
  { name: 'entries that are no conversations', record: store([{ id: 3 }, null, { id: 'x', messages: 'no' }]) },
];

test("a store that is not this version's or this account's is not used", async (t) => {
  for (const { name, record } of NOT_USED) {
    await t.test(name, async () => {
      const page = await openChat({ storage: { [STORE_KEY]: record, chatHistory: HISTORY } });
      try {
        const listed = Array.from(page.window.KavelApp.conversationStore.list(), (item) => item.title);
        assert.deepEqual(listed, ['当前的问题']);
      } finally {
        page.close();
      }
    });
  }
});

test('log-out takes the saved conversations with it', async () => {
  const page = await openChat({ storage: { [STORE_KEY]: store([conversation(1)]), chatHistory: HISTORY } });
  try {
    assert.equal(page.window.KavelApp.conversationStore.list().length, 2);
    page.window.AuthManager.logout();
    await page.waitFor(() => page.localStorage.getItem(STORE_KEY) === null);
    assert.equal(page.localStorage.getItem('chatHistory'), null);
    assert.equal(page.window.KavelApp.conversationStore.list().length, 0);
  } finally {
    page.close();
  }
});

const FILE_NAMES = [
  { title: '电压偏差: 限值/公式?', name: '电压偏差 限值 公式 2027-01-02.md' },
  { title: '../../.bashrc', name: 'bashrc 2027-01-02.md' },
  { title: 'a\u0000b\nc|d', name: 'a b c d 2027-01-02.md' },
  { title: '   ', name: '新对话 2027-01-02.md' },
  { title: '长'.repeat(80), name: '长'.repeat(60) + ' 2027-01-02.md' },
];

test('export file names are plain names with the local date', async (t) => {
  const page = await openChat({});
  try {
    const noon = new page.window.Date(2027, 0, 2, 12, 0).getTime();
    for (const { title, name } of FILE_NAMES) {
      await t.test(JSON.stringify(title), () => {
        assert.equal(page.window.KavelApp.chatExport.fileName(title, noon, 'md'), name);
      });
    }
  } finally {
    page.close();
  }
});

test('a regeneration that fails puts the old answer back', async () => {
  let calls = 0;
  const page = await openChat({
    selectedModel: 'qwen',
    upstream: (call) => {
      calls += 1;
      if (calls === 1) return streamResponse(readsOf(answerStream(['旧的', '回答']), 8), { signal: call.init.signal });
      return jsonResponse({ error: 'upstream down' }, 502);
    },
  });
  try {
    await page.ask('问一下', { from: 'initial' });
    await page.settled();
    await page.waitFor(() => page.document.querySelector('.message-action-regenerate'));
    page.document.querySelector('.message-action-regenerate').click();
    await page.waitFor(() => calls === 2 && page.document.querySelector('.message-action-regenerate'));
    assert.deepEqual(page.stored(), [
      { role: 'user', content: '问一下' },
      { role: 'assistant', content: '旧的回答' },
    ]);
    const rows = page.rows().map((row) => row.text);
    assert.equal(rows[0], '问一下');
    assert.ok(
      rows.some((text) => text.startsWith('AI 模型服务返回了错误')),
      'the error is shown, in words',
    );
    assert.equal(rows[rows.length - 1], '旧的回答', 'and the old answer after it');
  } finally {
    page.close();
  }
});
