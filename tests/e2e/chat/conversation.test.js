// The chat conversation in Chromium against the real quorvex-server, whose
// proxy streams from fake upstreams: streaming and storing, restoring on
// reload, cancelling by a second question, editing, clearing, the membership
// answer and the upstream error row.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openChatSite, chatState, ask, settled, screenshot } = require('./support.js');

const QWEN_ANSWER = '【qwen-turbo】通义千问模拟回答：功率因数低于 0.9 时，建议投入无功补偿装置。';
const ONE_MODEL = { selectedModel: 'qwen' };

test('chat conversation', async (t) => {
  const site = await openChatSite();
  t.after(() => site.close());

  let page;
  await t.test('a question streams into a rendered row and is stored', async () => {
    const member = await site.newMember();
    page = await site.newTab(member, { storage: ONE_MODEL });
    await page.goto(site.url('/pages/app.html'));
    await page.click('.app-launcher-card--chat');
    await page.waitForURL((url) => url.pathname === '/pages/search.html' && url.search === '?from=app');
    await page.waitForSelector('#main-search-input');
    await screenshot(page, 'welcome-1280x800');

    // Record every text the answer row shows while it streams.
    await page.evaluate(() => {
      window.seenAnswerTexts = [];
      new MutationObserver(() => {
        const answer = document.querySelector('#chat-messages .message.assistant.qwen .message-content');
        if (answer) window.seenAnswerTexts.push(answer.textContent);
      }).observe(document.getElementById('chat-messages'), { childList: true, subtree: true, characterData: true });
    });
    // Pieces well apart, so that each arrives as its own read however busy the machine is.
    await site.upstreams.qwen.setScenario('normal:80');
    await ask(page, '功率因数偏低怎么办？', { from: 'initial' });
    const state = await settled(page);
    await site.upstreams.qwen.setScenario('');
    assert.equal(state.chatScreen, true);
    assert.deepEqual(state.rows, [
      { kind: 'user', text: '功率因数偏低怎么办？' },
      { kind: 'assistant qwen', text: QWEN_ANSWER },
    ]);
    assert.deepEqual(state.stored, [
      { role: 'user', content: '功率因数偏低怎么办？' },
      { role: 'assistant', content: QWEN_ANSWER },
    ]);
    const partial = await page.evaluate(() => [...new Set(window.seenAnswerTexts)].filter((text) => text !== ''));
    assert.ok(partial.length >= 3, `the answer grew piece by piece (${partial.length} states)`);
    assert.ok(
      partial.every((text) => QWEN_ANSWER.startsWith(text)),
      'each state is a beginning of the answer',
    );
    await screenshot(page, 'streamed-answer-1280x800');
    assert.deepEqual(page.pageErrors, []);
  });

  await t.test('reload restores it; "from=home" starts afresh', async () => {
    await page.reload();
    await page.waitForFunction(() => document.querySelectorAll('#chat-messages .message').length === 2);
    let restored = await page.evaluate(chatState);
    assert.equal(restored.chatScreen, false, 'from=app continues on the initial screen');
    assert.deepEqual(
      restored.rows.map((row) => row.kind),
      ['user', 'assistant'],
      'restored rows are plain',
    );

    await page.goto(site.url('/pages/search.html'));
    await page.waitForFunction(() => document.getElementById('chat-container').classList.contains('active'));
    restored = await page.evaluate(chatState);
    assert.deepEqual(
      restored.rows.map((row) => row.text),
      ['功率因数偏低怎么办？', QWEN_ANSWER],
    );

    await page.goto(site.url('/pages/search.html?from=home'));
    await page.waitForSelector('#main-search-input');
    assert.deepEqual((await page.evaluate(chatState)).rows, []);
    await ask(page, '谐波超标怎么处理？', { from: 'initial' });
    const fresh = await settled(page);
    assert.deepEqual(
      fresh.stored.map((entry) => entry.content),
      ['谐波超标怎么处理？', QWEN_ANSWER],
    );
    await page.close();
  });

  await t.test('a second question sent mid-stream stops the first: it stays on screen, not in storage', async () => {
    const member = await site.newMember();
    const page = await site.newTab(member, { storage: ONE_MODEL });
    await page.goto(site.url('/pages/search.html?from=app'));
    await ask(page, '慢慢说 [[scenario:slow:150:40]]', { from: 'initial' });
    await page.waitForFunction(() => {
      const answer = document.querySelector('#chat-messages .message.assistant.qwen .message-content');
      return answer && answer.textContent.includes('片段3');
    });
    await ask(page, '换个问题');
    const state = await settled(page);
    const first = state.rows[1].text;
    assert.match(first, /^片段1 片段2 片段3/);
    assert.doesNotMatch(first, /片段40/, 'the first answer stopped where it was');
    assert.deepEqual(state.rows.map((row) => row.text).slice(2), ['换个问题', QWEN_ANSWER]);
    assert.deepEqual(state.stored, [
      { role: 'user', content: '慢慢说 [[scenario:slow:150:40]]' },
      { role: 'user', content: '换个问题' },
      { role: 'assistant', content: QWEN_ANSWER },
    ]);
    const shownLater = await page.evaluate(
      () =>
        new Promise((resolve) => {
          setTimeout(
            () => resolve(document.querySelectorAll('#chat-messages .message-content')[1].innerText.trim()),
            600,
          );
        }),
    );
    assert.equal(shownLater, first, 'nothing more arrives for the stopped answer');
    await page.close();
  });

  await t.test('edit and resend cuts the conversation; clearing empties it', async () => {
    const member = await site.newMember();
    const page = await site.newTab(member, { storage: ONE_MODEL });
    await page.goto(site.url('/pages/search.html?from=app'));
    await ask(page, '第一问', { from: 'initial' });
    await settled(page);
    await ask(page, '第二问');
    await settled(page);

    await page.click('.message.user >> nth=0 >> .message-action-edit');
    assert.equal(await page.inputValue('#messageInput'), '第一问');
    await page.fill('#messageInput', '第一问（改）');
    await page.click('#sendButton');
    await page.waitForFunction(() => document.getElementById('messageInput').value === '');
    let state = await settled(page);
    assert.deepEqual(
      state.rows.map((row) => row.text),
      ['第一问（改）', QWEN_ANSWER],
    );
    assert.deepEqual(
      state.stored.map((entry) => entry.content),
      ['第一问（改）', QWEN_ANSWER],
    );

    await page.click('#clear-chat-btn');
    state = await page.evaluate(chatState);
    assert.deepEqual(state.rows, []);
    assert.deepEqual(state.stored, []);
    assert.equal(state.chatScreen, true);
    assert.deepEqual(page.alerts, [], 'app mode clears without asking');
    await page.close();
  });

  await t.test("an upstream error is told in the answer's own bubble and stores nothing", async () => {
    const member = await site.newMember();
    const page = await site.newTab(member, { storage: ONE_MODEL });
    await page.goto(site.url('/pages/search.html?from=app'));
    await ask(page, '出错吧 [[scenario:error-event]]', { from: 'initial' });
    const state = await settled(page);
    assert.equal(state.rows.length, 2, 'no second bubble under the answer');
    const errorRow = state.rows.at(-1);
    assert.equal(errorRow.kind, 'assistant qwen');
    // What arrived before the error stays above its words.
    assert.equal(
      errorRow.text.replace(/\n+/g, '\n'),
      '【qwen-tu\nAI 模型服务返回了错误，没能给出回答。请稍后点“重试”；如果一再出现，请联系管理员。\n详情：模拟的上游错误：模型过载\n重试',
    );
    assert.deepEqual(state.stored, [{ role: 'user', content: '出错吧 [[scenario:error-event]]' }]);
    await page.close();
  });

  await t.test('a 402 from the proxy lands on the membership page', async () => {
    const member = await site.newMember();
    const page = await site.newTab(member, { storage: ONE_MODEL });
    const chatAddress = site.url('/pages/search.html?from=app');
    await page.goto(chatAddress);
    await page.waitForSelector('#main-search-input');
    site.revokeMembership(member.email);
    await page.fill('#main-search-input', '还能用吗？');
    await page.click('#initial-send-btn');
    await page.waitForURL((url) => url.pathname === '/pages/member.html');
    assert.equal(new URL(page.url()).searchParams.get('redirect'), chatAddress);
    assert.equal(page.alerts.length, 1, 'one alert');
    await page.close();
  });
});
