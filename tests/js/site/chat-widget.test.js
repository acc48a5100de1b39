// The floating assistant: opening, the welcome bubble, sending with Enter,
// streamed answers, failures kept in the conversation, and its language.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('../helpers/load-page');

// A stand-in proxy client: each call takes the next scripted answer.
function scriptedProxy(answers) {
  const calls = [];
  return {
    calls,
    callAlibabaStream(messages, options, onChunk) {
      calls.push({ messages: JSON.parse(JSON.stringify(messages)), options });
      const answer = answers.shift();
      if (answer instanceof Error) return Promise.reject(answer);
      for (const piece of answer) onChunk(piece, '');
      return Promise.resolve({ content: answer.join(''), done: true });
    },
  };
}

async function widgetPage({ url = 'http://localhost:8001/pages/index.html', lang = 'zh-CN', proxy } = {}) {
  return loadPage({
    url,
    lang,
    body: '<main></main>',
    scripts: ['assets/js/chat-widget.js'],
    globals: proxy ? { AIProxy: proxy } : {},
  });
}

function $(page, id) {
  return page.document.getElementById(id);
}

function bubbles(page) {
  return [...page.document.querySelectorAll('#kavel-chat-messages .msg')].map((b) => ({
    cls: b.className,
    text: b.textContent,
  }));
}

function type(page, text, init = {}) {
  const input = $(page, 'kavel-chat-input');
  input.value = text;
  input.dispatchEvent(
    new page.window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true, ...init }),
  );
}

test('the markup is built at the end of the body and only the button shows', async () => {
  const page = await widgetPage({ proxy: scriptedProxy([]) });
  const last = [...page.document.body.children].slice(-2).map((e) => e.id);
  assert.deepEqual(last, ['kavel-chat-backdrop', 'kavel-chat-widget']);
  for (const id of [
    'kavel-chat-fab',
    'kavel-chat-drawer',
    'kavel-chat-header',
    'kavel-chat-title',
    'kavel-chat-expand',
    'kavel-chat-close',
    'kavel-chat-messages',
    'kavel-chat-input-wrap',
    'kavel-chat-input-row',
    'kavel-chat-input',
    'kavel-chat-send',
  ]) {
    assert.ok($(page, id), id);
  }
  assert.ok(!$(page, 'kavel-chat-drawer').classList.contains('open'));
  assert.equal(
    $(page, 'kavel-chat-fab').querySelector('img').getAttribute('src'),
    'http://localhost:8001/assets/images/logo.jpg',
  );
});

test('the first opening shows one welcome bubble; reopening adds none', async () => {
  const page = await widgetPage({ proxy: scriptedProxy([]) });
  $(page, 'kavel-chat-fab').click();
  assert.ok($(page, 'kavel-chat-drawer').classList.contains('open'));
  assert.ok($(page, 'kavel-chat-backdrop').classList.contains('show'));
  assert.equal(page.document.activeElement, $(page, 'kavel-chat-input'));
  $(page, 'kavel-chat-backdrop').click();
  assert.ok(!$(page, 'kavel-chat-drawer').classList.contains('open'));
  $(page, 'kavel-chat-fab').click();
  assert.deepEqual(bubbles(page), [
    { cls: 'msg assistant', text: '您好，我是 Quorvex AI 助手，已实时接入电网运行数据，请问需要排查什么电力故障？' },
  ]);
});

test('Enter sends, Shift+Enter does not; the answer streams into one bubble', async () => {
  const proxy = scriptedProxy([['谐波', '超标']]);
  const page = await widgetPage({ proxy });
  $(page, 'kavel-chat-fab').click();
  type(page, '第一行', { shiftKey: true });
  assert.equal(proxy.calls.length, 0);
  type(page, '  变压器发热怎么办？  ');
  await page.waitFor(() => !$(page, 'kavel-chat-send').disabled);
  assert.equal($(page, 'kavel-chat-input').value, '');
  const [call] = proxy.calls;
  assert.equal(call.messages[0].role, 'system');
  assert.match(
    call.messages[0].content,
    /^你是澄岳科技的专属小助理"小澄"，隶属于.+（品牌：Kavel Tech \/ 澄岳科技）。\n\n公司简介/,
  );
  assert.deepEqual(call.messages.slice(1), [{ role: 'user', content: '变压器发热怎么办？' }]);
  assert.deepEqual(JSON.parse(JSON.stringify(call.options)), {});
  assert.deepEqual(bubbles(page).slice(1), [
    { cls: 'msg user', text: '变压器发热怎么办？' },
    { cls: 'msg assistant', text: '谐波超标' },
  ]);
});

test('a failed answer stays red, and its question goes out again with the next one', async () => {
  const proxy = scriptedProxy([new Error('HTTP 502'), ['好的']]);
  const page = await widgetPage({ proxy });
  $(page, 'kavel-chat-fab').click();
  type(page, '问题一');
  await page.waitFor(() => !$(page, 'kavel-chat-send').disabled);
  assert.deepEqual(bubbles(page).at(-1), { cls: 'msg assistant error', text: '发送失败：HTTP 502' });
  type(page, '问题二');
  await page.waitFor(() => proxy.calls.length === 2 && !$(page, 'kavel-chat-send').disabled);
  assert.deepEqual(
    proxy.calls[1].messages.slice(1).map((m) => m.role + ':' + m.content),
    ['user:问题一', 'user:问题二'],
  );
  assert.deepEqual(bubbles(page).at(-1), { cls: 'msg assistant', text: '好的' });
});

test('an empty answer asks to retry; a missing client says so', async () => {
  const page = await widgetPage({ proxy: scriptedProxy([[]]) });
  $(page, 'kavel-chat-fab').click();
  type(page, '在吗');
  await page.waitFor(() => !$(page, 'kavel-chat-send').disabled);
  assert.deepEqual(bubbles(page).at(-1), { cls: 'msg assistant', text: '未收到回复，请重试。' });

  const bare = await widgetPage();
  $(bare, 'kavel-chat-fab').click();
  type(bare, '在吗');
  assert.deepEqual(bubbles(bare).at(-1), {
    cls: 'msg assistant error',
    text: '请先配置 AI 代理并刷新页面（或打开 AI 对话 页面）。',
  });
});

test('a page under /en/ speaks English even with a Chinese document language', async () => {
  const page = await widgetPage({
    url: 'http://localhost:8001/pages/en/en_index.html',
    lang: 'zh-CN',
    proxy: scriptedProxy([new Error('offline')]),
  });
  assert.equal($(page, 'kavel-chat-fab').getAttribute('aria-label'), 'Open AI Assistant');
  assert.equal($(page, 'kavel-chat-input').placeholder, 'Enter your question, press Enter to send...');
  $(page, 'kavel-chat-fab').click();
  type(page, 'hello');
  await page.waitFor(() => !$(page, 'kavel-chat-send').disabled);
  assert.deepEqual(
    bubbles(page).map((b) => b.text),
    [
      "Hello, I'm Quorvex AI Assistant. Grid data is connected in real time—what power fault should we investigate?",
      'hello',
      'Send failed: offline',
    ],
  );
  $(page, 'kavel-chat-expand').click();
  assert.ok($(page, 'kavel-chat-drawer').classList.contains('fullscreen'));
  assert.equal($(page, 'kavel-chat-expand').title, 'Shrink to half screen');
  assert.equal($(page, 'kavel-chat-expand').querySelector('i').className, 'fas fa-compress');
});
