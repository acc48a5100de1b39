// The expert group in Chromium against the real quorvex-server and the fake
// upstream: an expert answer with its thinking block, and a whole expert
// meeting (twelve requests in order at the upstream) stored as one entry that
// reloads as one row.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openChatSite, chatState, ask, settled, screenshot } = require('./support.js');

const QWEN_ANSWER = '【qwen-turbo】通义千问模拟回答：功率因数低于 0.9 时，建议投入无功补偿装置。';
const MEETING_ORDER = [
  '你是工业与园区配电运维专家',
  '你是电能质量专家',
  '你是继电保护与故障分析专家',
  '你是电力 SCADA 与监控系统专家',
  '你是电力标准与合规专家',
];
const EXPERT_NAMES = ['配电运维专家', '电能质量专家', '继电保护专家', '电力监控专家', '电力标准专家'];

// Waits until the meeting has stored its answer.
async function meetingStored(page) {
  await page.waitForFunction(
    () => {
      const stored = JSON.parse(localStorage.getItem('chatHistory') || '[]');
      return stored.length === 2 && stored[1].role === 'assistant' && !window.KavelApp.chatPage.isMeetingRunning;
    },
    null,
    { timeout: 60000 },
  );
  return page.evaluate(chatState);
}

test('expert group', async (t) => {
  const site = await openChatSite();
  t.after(() => site.close());

  await t.test('an expert answers in one row: thinking folded above the answer, stored together', async () => {
    const member = await site.newMember();
    const page = await site.newTab(member, { storage: { selectedModel: 'compare', selectedExpert: 'scada' } });
    await page.goto(site.url('/pages/search.html?from=app'));
    await page.waitForSelector('#main-search-input');
    assert.equal(
      await page.isVisible('#initial-dual-model-selector-wrapper'),
      false,
      'the model choice is hidden while an expert answers',
    );
    assert.equal(await page.textContent('#initial-expert-selector-text'), '电力监控专家');
    await site.upstreams.qwen.reset();

    await ask(page, '遥信频繁抖动怎么办？', { from: 'initial' });
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('chatHistory') || '[]').length === 2);
    const state = await settled(page);
    assert.deepEqual(
      state.rows.map((row) => row.kind),
      ['user', 'assistant qwen expert-msg has-thinking'],
    );
    assert.equal(state.rows[1].text, QWEN_ANSWER);
    const thinking = await page.evaluate(() => {
      const block = document.querySelector('.message-thinking');
      return {
        collapsed: block.classList.contains('collapsed'),
        text: block.querySelector('.message-thinking-content').textContent.trim(),
      };
    });
    assert.deepEqual(thinking, { collapsed: true, text: QWEN_ANSWER });
    assert.equal(state.stored[1].content, '思考：\n' + QWEN_ANSWER + '\n\n回答：\n' + QWEN_ANSWER);

    const requests = await site.upstreams.qwen.requests();
    assert.equal(requests.length, 2, 'a thinking and an answer request, both to Qwen');
    assert.match(requests[0].body.messages[0].content, /^你是电力 SCADA 与监控系统专家/);
    assert.match(requests[0].body.messages.at(-1).content, /^遥信频繁抖动怎么办？\n\n\[回答前\]/);
    assert.equal(requests[1].body.messages.at(-2).content, QWEN_ANSWER);
    assert.equal((await site.upstreams.deepseek.stats()).requests, 0, 'compare mode does not reach DeepSeek');

    await page.click('.message-thinking-header');
    assert.equal(await page.isVisible('.message-thinking-content'), true);
    await screenshot(page, 'expert-answer-1280x800');
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  });

  await t.test(
    'a meeting: twelve requests in order, a summary row, one stored entry that reloads as one row',
    async () => {
      const member = await site.newMember();
      const page = await site.newTab(member, { storage: { selectedModel: 'qwen' } });
      await page.goto(site.url('/pages/search.html?from=app'));
      await page.waitForSelector('#main-search-input');
      await site.upstreams.qwen.reset();

      await page.click('#initial-meeting-btn');
      await page.waitForSelector('#meeting-intro-overlay.show');
      await screenshot(page, 'meeting-intro-1280x800');
      await page.fill('#main-search-input', '园区配电房谐波超标排查');
      await page.click('#meeting-intro-start');
      const state = await meetingStored(page);

      assert.deepEqual(
        state.rows.map((row) => row.kind),
        ['user', ...Array(6).fill('assistant qwen expert-msg has-thinking')],
      );
      assert.equal(state.rows[0].text, '【会议】园区配电房谐波超标排查');
      const avatars = await page.$$eval('.expert-avatar', (nodes) => nodes.map((node) => node.dataset.expert));
      assert.deepEqual(avatars, [
        'distribution',
        'power_quality',
        'protection',
        'scada',
        'standards',
        'meeting-summary',
      ]);

      const requests = (await site.upstreams.qwen.requests()).map((request) => request.body.messages);
      assert.equal(requests.length, 12);
      MEETING_ORDER.forEach((prompt, index) => {
        for (const step of [0, 1])
          assert.ok(
            requests[index * 2 + step][0].content.startsWith(prompt),
            `request ${index * 2 + step + 1} is ${EXPERT_NAMES[index]}'s`,
          );
        const topic = requests[index * 2][1].content;
        const before = EXPERT_NAMES.slice(0, index)
          .map((name) => name + '：' + QWEN_ANSWER)
          .join('\n\n');
        const expected =
          '本次会议议题：园区配电房谐波超标排查' +
          (before ? '\n\n前面专家已发言（供参考）：\n' + before : '') +
          '\n\n请从你的专业角度简洁发言。';
        assert.ok(topic.startsWith(expected + '\n\n[回答前]'), `${EXPERT_NAMES[index]} sees the points before it`);
      });
      assert.match(requests[10][0].content, /^你是会议记录员。/);
      assert.match(requests[11][1].content, /^请根据以下专家针对议题「园区配电房谐波超标排查」的发言/);

      const record = state.stored[1].content;
      assert.ok(
        record.startsWith('【会议】园区配电房谐波超标排查\n\n配电运维专家：' + QWEN_ANSWER + '\n\n电能质量专家：'),
      );
      assert.ok(record.endsWith('\n\n会议总结：思考：\n' + QWEN_ANSWER + '\n\n' + QWEN_ANSWER));
      await page.evaluate(() => window.KavelApp.chatScroll.scrollToBottom());
      await screenshot(page, 'meeting-1280x800');

      await page.goto(site.url('/pages/search.html'));
      await page.waitForFunction(() => document.querySelectorAll('#chat-messages .message').length === 2);
      const reloaded = await page.evaluate(chatState);
      assert.deepEqual(
        reloaded.rows.map((row) => row.kind),
        ['user', 'assistant'],
      );
      assert.equal(reloaded.rows[1].text.replace(/\s+/g, ''), record.replace(/\s+/g, ''));
      assert.deepEqual(page.pageErrors, []);
      await page.close();
    },
  );
});
