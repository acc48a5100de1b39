// The main chat page's chat bar in the chosen expert's colours, in Chromium
// against the real server: each expert's send button gradient and focus
// border as drawn, the meeting input mode's red over them, in light and dark
// mode, at 1280 × 800 and 390 × 844, with screenshots.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openChatSite, screenshot } = require('./support.js');

const EXPERT_COLOURS = [
  { expert: 'distribution', from: 'rgb(67, 160, 71)', to: 'rgb(46, 125, 50)' },
  { expert: 'power_quality', from: 'rgb(255, 183, 77)', to: 'rgb(245, 124, 0)' },
  { expert: 'protection', from: 'rgb(171, 71, 188)', to: 'rgb(106, 27, 154)' },
  { expert: 'scada', from: 'rgb(239, 83, 80)', to: 'rgb(198, 40, 40)' },
  { expert: 'standards', from: 'rgb(38, 166, 154)', to: 'rgb(0, 105, 92)' },
];
const PLAIN_SEND = ['rgb(26, 140, 255)', 'rgb(0, 102, 214)'];
const MEETING_RED = ['rgb(255, 77, 77)', 'rgb(226, 26, 26)'];

const HISTORY = JSON.stringify([
  { role: 'user', content: '主变压器油温偏高怎么排查？' },
  { role: 'assistant', content: '先核对负载与环境温度，再检查冷却器与油位。' },
]);

// The chat bar as drawn: the send button's gradient stops and the card's border colour.
function drawnBar() {
  const send = getComputedStyle(document.getElementById('sendButton')).backgroundImage;
  return {
    sendStops: send.match(/rgba?\([^)]*\)/g) || [],
    border: getComputedStyle(document.querySelector('.chat-mode-input-wrapper .chat-input-card')).borderTopColor,
  };
}

async function chatScreen(site, member, { width, height, dark, expert }) {
  const page = await site.newTab(member, {
    width,
    height,
    storage: {
      selectedModel: 'qwen',
      chatDarkMode: String(dark),
      chatHistory: HISTORY,
      ...(expert ? { selectedExpert: expert } : {}),
    },
  });
  await page.goto(site.url('/pages/search.html'));
  await page.waitForFunction(() => document.getElementById('chat-container').classList.contains('active'));
  return page;
}

async function pickExpert(page, expert) {
  await page.click('#expert-selector-btn');
  await page.click(`#expert-selector-dropdown [data-expert="${expert}"]`);
}

test('expert colours on the main chat bar', async (t) => {
  const site = await openChatSite();
  t.after(() => site.close());
  const member = await site.newMember();

  await t.test(
    'each expert: its gradient on the send button, its colour on the focused bar; none: the plain blue',
    async () => {
      const page = await chatScreen(site, member, { width: 1280, height: 800, dark: false });
      assert.deepEqual((await page.evaluate(drawnBar)).sendStops, PLAIN_SEND);
      for (const { expert, from, to } of EXPERT_COLOURS) {
        await pickExpert(page, expert);
        await page.focus('#messageInput');
        assert.deepEqual(await page.evaluate(drawnBar), { sendStops: [from, to], border: from }, expert);
        if (expert === 'distribution') await screenshot(page, 'expert-colours-distribution-1280x800');
      }
      await pickExpert(page, 'none');
      assert.deepEqual((await page.evaluate(drawnBar)).sendStops, PLAIN_SEND);
      assert.deepEqual(page.pageErrors, []);
      await page.close();
    },
  );

  for (const { width, height } of [
    { width: 1280, height: 800 },
    { width: 390, height: 844 },
  ]) {
    await t.test(
      `${width}x${height}, dark mode: the expert's colours, then the meeting input mode's red over them`,
      async () => {
        const page = await chatScreen(site, member, { width, height, dark: true, expert: 'protection' });
        await page.focus('#messageInput');
        const themed = await page.evaluate(drawnBar);
        assert.deepEqual(themed, {
          sendStops: ['rgb(171, 71, 188)', 'rgb(106, 27, 154)'],
          border: 'rgb(171, 71, 188)',
        });
        await screenshot(page, `expert-colours-protection-dark-${width}x${height}`);

        // The mode the meeting button turns on when it has no topic (this conversation has one, so it is called).
        await page.fill('#messageInput', '');
        await page.evaluate(() => window.enterMeetingInputMode());
        await page.focus('#messageInput');
        const pending = await page.evaluate(drawnBar);
        assert.deepEqual(pending.sendStops, MEETING_RED, 'the "开始会议" button in the meeting red');
        assert.equal(pending.border, 'rgba(226, 26, 26, 0.55)', 'the bar in the meeting red, not the expert colour');
        assert.equal(await page.textContent('#sendButton .send-label'), '开始会议');
        await screenshot(page, `expert-colours-meeting-pending-dark-${width}x${height}`);

        await page.click('#meeting-btn');
        assert.equal(
          await page.evaluate(() =>
            document.querySelector('.chat-mode-input-wrapper').classList.contains('meeting-pending'),
          ),
          false,
        );
        assert.deepEqual(
          (await page.evaluate(drawnBar)).sendStops,
          ['rgb(171, 71, 188)', 'rgb(106, 27, 154)'],
          'the expert colours return',
        );
        assert.deepEqual(page.pageErrors, []);
        await page.close();
      },
    );
  }
});
