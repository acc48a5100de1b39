// The experts' avatars in Chromium, in both languages: every label is shown
// whole inside its avatar ("电能质量" and "Distribution" were cut to "电能…").
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openChatSite } = require('../chat/support.js');
const { saveScreenshot } = require('../helpers/browser.js');

const EXPERTS = ['distribution', 'power_quality', 'protection', 'scada', 'standards', 'meeting-summary'];

// Each expert's avatar as a row of the chat would show it, measured.
function measureAvatars(experts) {
  const list = document.getElementById('chat-messages');
  window.switchToChatMode();
  return experts.map((expert) => {
    const row = document.createElement('div');
    row.className = 'message assistant expert-msg';
    const avatar = window.KavelApp.chatRows.expertAvatar(expert);
    row.appendChild(avatar);
    list.appendChild(row);
    const label = avatar.querySelector('.expert-label');
    const outer = avatar.getBoundingClientRect();
    const text = document.createRange();
    text.selectNodeContents(label);
    const inner = text.getBoundingClientRect();
    return {
      expert,
      label: label.textContent,
      // The text lies inside the avatar, and the avatar clips nothing of it (a
      // round 40 px avatar cut the corners of "电能质量" and most of "Distribution").
      whole:
        inner.left >= outer.left - 0.5 &&
        inner.right <= outer.right + 0.5 &&
        getComputedStyle(avatar).overflow === 'visible',
    };
  });
}

test('expert avatars show their labels whole', async (t) => {
  const site = await openChatSite();
  t.after(() => site.close());
  const member = await site.newMember();
  for (const c of [
    { language: 'zh', path: '/pages/search.html?from=app' },
    { language: 'en', path: '/pages/en/en_search.html?from=app' },
  ]) {
    await t.test(c.language, async () => {
      const page = await site.newTab(member);
      await page.goto(site.url(c.path));
      await page.waitForFunction(() => window.KavelApp && window.KavelApp.chatRows && window.switchToChatMode);
      const avatars = await page.evaluate(measureAvatars, EXPERTS);
      assert.deepEqual(
        avatars.filter((avatar) => !avatar.whole),
        [],
        'labels cut',
      );
      assert.equal(avatars.length, EXPERTS.length);
      await page.waitForFunction(() => document.getElementById('chat-container').classList.contains('active'));
      await saveScreenshot(page, `first-hour-7-expert-avatars-${c.language}`);
      await page.close();
    });
  }
});
