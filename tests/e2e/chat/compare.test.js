// Dual-model compare in Chromium against the real server: both cards stream at
// once with each model's own answer, the pair is stored as one entry, one
// failing side shows its red line while the other is stored, and at 768 px the
// cards stack.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openChatSite, ask, settled, screenshot } = require('./support.js');

const QWEN_ANSWER = '【qwen-turbo】通义千问模拟回答：功率因数低于 0.9 时，建议投入无功补偿装置。';
const DEEPSEEK_ANSWER = '【deepseek-chat】DeepSeek 模拟回答：变压器油温过高时，应先检查负载与冷却系统。';

// The two cards of the latest compare row, as shown.
function cards() {
  const row = [...document.querySelectorAll('#chat-messages .compare-container')].at(-1);
  return [...row.querySelectorAll('.model-response-card')].map((card) => {
    const error = card.querySelector('.answer-failure');
    return {
      model: card.classList.contains('qwen') ? 'qwen' : 'deepseek',
      text: card.querySelector('.model-card-content').innerText.trim(),
      error: error ? error.innerText : null,
      box: card.getBoundingClientRect().toJSON(),
    };
  });
}

test('dual-model compare', async (t) => {
  const site = await openChatSite();
  t.after(() => site.close());
  const member = await site.newMember();
  const page = await site.newTab(member);
  await page.goto(site.url('/pages/search.html?from=app'));

  await t.test('both cards stream at the same time', async () => {
    await site.upstreams.qwen.setScenario('slow:120:12');
    await site.upstreams.deepseek.setScenario('slow:120:12');
    // Note every moment at which both cards show part of their answer.
    await page.evaluate(() => {
      window.bothStreaming = 0;
      new MutationObserver(() => {
        const contents = [...document.querySelectorAll('.model-card-content')].map((node) => node.textContent);
        if (contents.length === 2 && contents.every((text) => text.startsWith('片段') && !text.includes('片段12'))) {
          window.bothStreaming += 1;
        }
      }).observe(document.getElementById('chat-messages'), { childList: true, subtree: true, characterData: true });
    });
    await ask(page, '并行回答', { from: 'initial' });
    await settled(page);
    assert.ok((await page.evaluate(() => window.bothStreaming)) >= 2, 'the two answers grew side by side');
    assert.deepEqual(
      (await page.evaluate(cards)).map((card) => card.text.endsWith('片段12')),
      [true, true],
    );
    await site.upstreams.qwen.setScenario('');
    await site.upstreams.deepseek.setScenario('');
  });

  await t.test("each card shows its own model's answer; the pair is one stored entry with a copy row", async () => {
    await ask(page, '功率因数与油温，各说一句');
    const state = await settled(page);
    const shown = await page.evaluate(cards);
    assert.deepEqual(
      shown.map(({ model, text }) => ({ model, text })),
      [
        { model: 'qwen', text: QWEN_ANSWER },
        { model: 'deepseek', text: DEEPSEEK_ANSWER },
      ],
    );
    assert.deepEqual(state.stored.at(-1), {
      role: 'assistant',
      content: `【Qwen回答】\n${QWEN_ANSWER}\n\n【DeepSeek回答】\n${DEEPSEEK_ANSWER}`,
    });
    assert.equal(
      await page.locator('.compare-container >> nth=-1 >> .message-actions-compare .message-action-copy').count(),
      1,
    );
    const [qwen, deepseek] = shown;
    assert.ok(Math.abs(qwen.box.top - deepseek.box.top) < 1 && qwen.box.right <= deepseek.box.left, 'side by side');
    await screenshot(page, 'compare-1280x800');
  });

  await t.test("each card header shows its model's badge, not the initial", async () => {
    await page.waitForFunction(() => [...document.querySelectorAll('.model-card-logo')].every((logo) => logo.complete));
    // A logo that fails to load is replaced by the model's initial.
    const badges = await page.evaluate(() => {
      const row = [...document.querySelectorAll('.compare-container')].at(-1);
      return [...row.querySelectorAll('.model-card-icon')].map((icon) => {
        const logo = icon.querySelector('.model-card-logo');
        return {
          fallback: icon.classList.contains('logo-missing'),
          file: logo && logo.src.split('/').pop(),
          width: logo && logo.naturalWidth,
        };
      });
    });
    assert.deepEqual(badges, [
      { fallback: false, file: 'logo_qwen.avif', width: 128 },
      { fallback: false, file: 'logo-deepseek.png', width: 128 },
    ]);
  });

  await t.test('one failing side says so in its card with a retry, the other answer is stored', async () => {
    await site.upstreams.deepseek.setScenario('http-500');
    await ask(page, '只有一个能答');
    const state = await settled(page);
    await site.upstreams.deepseek.setScenario('');
    const [qwen, deepseek] = await page.evaluate(cards);
    assert.equal(qwen.text, QWEN_ANSWER);
    assert.equal(
      deepseek.error.replace(/\n+/g, '\n'),
      'AI 模型服务返回了错误，没能给出回答。请稍后点“重试”；如果一再出现，请联系管理员。\n详情：模拟的上游错误（HTTP 500）\n重试',
    );
    const color = await page
      .locator('.model-response-card.deepseek .answer-failure-text >> nth=-1')
      .evaluate((node) => getComputedStyle(node).color);
    assert.match(color, /^rgb\((142, 28, 28|254, 202, 202)\)$/, 'in red');
    assert.deepEqual(state.stored.at(-1), {
      role: 'assistant',
      content: `【Qwen回答】\n${QWEN_ANSWER}\n\n【DeepSeek回答】\n(请求已取消)`,
    });
    await screenshot(page, 'compare-one-side-failing-1280x800');
  });

  await t.test('at 768 px the cards stack, Qwen above DeepSeek, each full width', async () => {
    await page.setViewportSize({ width: 768, height: 1024 });
    await page.evaluate(() => window.KavelApp.chatScroll.scrollToBottom());
    const [qwen, deepseek] = await page.evaluate(cards);
    assert.ok(qwen.box.bottom <= deepseek.box.top, 'Qwen above DeepSeek');
    assert.equal(qwen.box.width, deepseek.box.width);
    const list = await page.locator('#chat-messages').evaluate((node) => node.clientWidth);
    assert.ok(qwen.box.width > list - 60, `full width (${qwen.box.width} of ${list})`);
    await page.locator('.compare-container >> nth=-2').scrollIntoViewIfNeeded();
    await screenshot(page, 'compare-stacked-768x1024');
  });

  assert.deepEqual(page.pageErrors, []);
  await page.close();
});
