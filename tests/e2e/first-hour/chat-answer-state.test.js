// The chat's answer states in Chromium against the real server and fake
// providers: a failure told in words in the answer's own bubble with a retry
// that works, waiting dots and no copy button until the first piece, and the
// stop button and Escape stopping one model, compare, an expert and a meeting.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openChatSite, ask, settled } = require('../chat/support.js');
const { saveScreenshot } = require('../helpers/browser.js');
const { auditPage, formatViolations } = require('../helpers/axe.js');

// In app mode the app client sets the viewport as the app look asks (see the a11y tests).
const APP_MODE_VIEWPORT = { rule: 'meta-viewport', target: 'meta[name="viewport"]', reason: 'the app look' };

const UNREACHABLE = '无法连接到 AI 服务器：网络不通或服务器未启动。请检查网络连接后点“重试”。';

// Every provider request of a test waits in silence after one piece.
const HELD = '[[scenario:stall:20000]]';

test('chat answer states', async (t) => {
  const site = await openChatSite();
  t.after(() => site.close());

  await t.test("the server down: the answer's own bubble says so, and retry answers once it is back", async () => {
    const member = await site.newMember();
    const page = await site.newTab(member, { storage: { selectedModel: 'qwen' } });
    await page.goto(site.url('/pages/search.html?from=app'));
    await page.route('**/api/proxy', (route) => route.abort('connectionrefused'));
    await ask(page, '变压器温升高怎么办？', { from: 'initial' });
    let state = await settled(page);
    assert.equal(state.rows.length, 2, 'one bubble for the answer, none under it');
    assert.equal(state.rows[1].text.replace(/\n+/g, '\n'), UNREACHABLE + '\n重试');
    assert.equal(
      await page.isVisible('#chat-messages .message.assistant .message-action-copy'),
      false,
      'nothing to copy',
    );
    await saveScreenshot(page, 'first-hour-3-server-unreachable');
    const audit = await auditPage(page, { exceptions: [APP_MODE_VIEWPORT] });
    assert.deepEqual(audit.violations, [], formatViolations(audit.violations));

    await page.unroute('**/api/proxy');
    await page.click('.answer-retry-btn');
    state = await settled(page);
    assert.equal(state.rows.length, 2);
    assert.match(state.rows[1].text, /通义千问模拟回答/);
    assert.deepEqual(
      state.stored.map((entry) => entry.role),
      ['user', 'assistant'],
    );
    assert.equal(
      await page.isVisible('#chat-messages .message.assistant .message-action-copy'),
      true,
      'copy once there is text',
    );
    await page.close();
  });

  await t.test('no microphone and no camera: the page says so in words', async () => {
    const member = await site.newMember();
    const page = await site.newTab(member, { storage: { selectedModel: 'qwen' } });
    // Allowed, but this machine's browser has no capture devices at all.
    await site.browser.grantPermissions(['microphone', 'camera'], { origin: new URL(site.url('/')).origin });
    // As in the shell's web view: no system recogniser, so the page records itself.
    await page.addInitScript(() => {
      window.SpeechRecognition = undefined;
      window.webkitSpeechRecognition = undefined;
    });
    await page.goto(site.url('/pages/search.html?from=app'));
    await page.waitForSelector('#main-search-input');
    for (const button of ['[data-voice-toggle] >> nth=0', '[data-camera-capture] >> nth=0']) {
      const told = page.waitForEvent('dialog');
      await page.click(button);
      await told;
    }
    assert.deepEqual(page.alerts, [
      '未找到可用的麦克风。请连接或在系统设置中启用麦克风后再试，也可以直接输入文字。',
      '未找到可用的摄像头。请连接摄像头后再试，或用相册按钮上传图片。',
    ]);
    await page.close();
  });

  await t.test('waiting: the dots, no copy button and a stop button until the first piece', async () => {
    const member = await site.newMember();
    const page = await site.newTab(member, { storage: { selectedModel: 'qwen' } });
    await page.goto(site.url('/pages/search.html?from=app'));
    await ask(page, '慢一点 [[scenario:slow-start:20000]]', { from: 'initial' });
    await page.waitForSelector('#chat-messages .message.assistant .typing-indicator', { state: 'visible' });
    assert.equal(await page.isVisible('#chat-messages .message.assistant .message-action-copy'), false);
    assert.equal(await page.getAttribute('#sendButton', 'aria-label'), '停止回答（Esc）');
    assert.equal(await page.isVisible('#sendButton .fa-stop'), true);
    await saveScreenshot(page, 'first-hour-5-waiting-with-stop');
    await page.click('#sendButton');
    const state = await settled(page);
    assert.equal(await page.isVisible('#sendButton .fa-paper-plane'), true, 'the button sends again');
    assert.deepEqual(state.stored, [{ role: 'user', content: '慢一点 [[scenario:slow-start:20000]]' }]);
    await page.close();
  });

  const MODES = [
    { name: 'one model', storage: { selectedModel: 'qwen' }, stop: 'button' },
    { name: 'compare', storage: { selectedModel: 'compare' }, stop: 'Escape' },
    { name: 'an expert', storage: { selectedModel: 'qwen', selectedExpert: 'protection' }, stop: 'Escape' },
    { name: 'a meeting', storage: { selectedModel: 'qwen' }, stop: 'button', meeting: true },
  ];
  for (const mode of MODES) {
    await t.test(
      `${mode.name}: ${mode.stop === 'button' ? 'the stop button' : 'Escape'} stops the answer`,
      async () => {
        const member = await site.newMember();
        const page = await site.newTab(member, { storage: mode.storage });
        await page.goto(site.url('/pages/search.html?from=app'));
        await page.waitForSelector('#main-search-input');
        await site.upstreams.qwen.reset();
        await site.upstreams.deepseek.reset();
        if (mode.meeting) {
          await page.click('#initial-meeting-btn');
          await page.waitForSelector('#meeting-intro-overlay.show');
          await page.fill('#main-search-input', '谐波超标 ' + HELD);
          await page.click('#meeting-intro-start');
        } else {
          await ask(page, '越级跳闸 ' + HELD, { from: 'initial' });
        }
        // The first piece is on screen and the stream stays open.
        await page.waitForFunction(() =>
          [...document.querySelectorAll('#chat-messages .message.assistant')].some(
            (row) => /\S/.test(row.innerText) && !row.querySelector('.typing-indicator'),
          ),
        );
        assert.equal(await page.getAttribute('#sendButton', 'aria-label'), '停止回答（Esc）');
        if (mode.stop === 'button') await page.click('#sendButton');
        else await page.keyboard.press('Escape');
        const state = await settled(page);
        assert.equal(await page.evaluate(() => window.KavelApp.chatPage.isMeetingRunning), false);
        assert.equal((state.stored || []).filter((entry) => entry.role === 'assistant').length, 0, 'nothing stored');
        const asked = (await site.upstreams.qwen.requests()).length + (await site.upstreams.deepseek.requests()).length;
        assert.equal(asked, mode.name === 'compare' ? 2 : 1, 'nothing more was asked after the stop');
        assert.equal(await page.isVisible('#sendButton .fa-stop'), false);
        assert.deepEqual(page.pageErrors, []);
        await page.close();
      },
    );
  }
});
