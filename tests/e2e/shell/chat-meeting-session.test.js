// The expert meeting in the real shell window against the real product server:
// five experts and the secretary answer from the fake provider, and the meeting
// is stored as one entry.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { openShell } = require('../helpers/webkit');
const { startProductionServer } = require('./production-server');
const { CHAT_PAGE, QWEN_ANSWER, registerMember, waitInPage, typeInto, storeSession } = require('./session-support');

let site;

before(async () => {
  site = await startProductionServer();
});

after(async () => {
  if (site) await site.stop();
});

test('an expert meeting in the shell window: five experts and the summary, stored as one entry', async (t) => {
  const member = await registerMember(site, 'meeting');

  const shell = await openShell();
  t.after(() => shell.close());
  await storeSession(shell, member, { selectedModel: 'qwen' });
  const alerts = [];
  await shell.navigate(CHAT_PAGE);
  await waitInPage(
    shell,
    'the chat page',
    `
    return document.readyState === "complete" && !!window.runMeeting && !!document.getElementById("initial-meeting-btn");`,
    alerts,
  );
  const earlier = await site.upstream.stats();

  await shell.click(await shell.find('#initial-meeting-btn'));
  await shell.waitFor('the introduction dialog', () =>
    shell.probe(`return document.getElementById("meeting-intro-overlay").classList.contains("show");`),
  );
  await typeInto(shell, '#main-search-input', '园区配电房谐波超标排查');
  await shell.click(await shell.find('#meeting-intro-start'));
  const stored = await shell.waitFor('the stored meeting', () =>
    shell.probe(`
    const stored = JSON.parse(localStorage.getItem("chatHistory") || "[]");
    return stored.length === 2 && !window.KavelApp.chatPage.isMeetingRunning && stored;`),
  );
  assert.equal(stored[0].content, '【会议】园区配电房谐波超标排查');
  assert.ok(stored[1].content.includes('\n\n会议总结：思考：\n' + QWEN_ANSWER), 'the summary closes the record');
  const avatars = await shell.execute(
    `return [...document.querySelectorAll(".expert-avatar")].map((node) => node.dataset.expert);`,
  );
  assert.deepEqual(avatars, ['distribution', 'power_quality', 'protection', 'scada', 'standards', 'meeting-summary']);
  const stats = await site.upstream.stats();
  assert.equal(
    stats.requests - earlier.requests,
    12,
    'twelve requests: thinking and answer for five experts and the secretary',
  );
  assert.deepEqual(alerts, []);

  // Open the second expert's thinking, so the picture shows both parts of a row.
  await shell.execute(`document.querySelectorAll(".message-thinking-header")[1].click();
    window.KavelApp.chatScroll.scrollToBottom();`);
  await shell.executeAsync(`const done = arguments[arguments.length - 1];
    requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`);
  await shell.windowScreenshot('chat-expert-meeting-1280x800');
});
