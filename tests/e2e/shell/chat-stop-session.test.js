// Stopping an answer in the real shell window against the real product
// server: while an answer streams the send button is a stop button, and it and
// Escape stop one model, compare and a meeting; nothing of a stopped answer is
// stored and nothing more is asked of the provider.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { openShell } = require('../helpers/webkit');
const { startProductionServer } = require('./production-server');
const { CHAT_PAGE, registerMember, waitInPage, typeInto, framesDrawn, storeSession } = require('./session-support');

// The provider sends one piece, then stays silent.
const HELD = ' [[scenario:stall:20000]]';
const ENTER = '\uE007';
const ESCAPE = '\uE00C';

let site;

before(async () => {
  site = await startProductionServer();
});

after(async () => {
  if (site) await site.stop();
});

const FIRST_PIECE_SHOWN = `
  const rows = [...document.querySelectorAll("#chat-messages .message.assistant")];
  return rows.some((row) => /\\S/.test(row.innerText) && !row.querySelector(".typing-indicator")) &&
    document.getElementById("sendButton").classList.contains("is-stop");`;

const STOPPED = `
  const stored = JSON.parse(localStorage.getItem("chatHistory") || "[]");
  return !window.KavelApp.chat.currentAbortController && !window.KavelApp.chatPage.isMeetingRunning &&
    !document.getElementById("sendButton").classList.contains("is-stop") &&
    { assistantEntries: stored.filter((entry) => entry.role === "assistant").length };`;

const MODES = [
  { name: 'one model', model: 'qwen', stop: 'Escape', requests: 1, shot: 'first-hour-5-shell-streaming-stop' },
  { name: 'compare', model: 'compare', stop: 'button', requests: 2 },
  { name: 'a meeting', model: 'qwen', stop: 'Escape', requests: 1, meeting: true },
];

for (const mode of MODES) {
  test(`the shell window: ${mode.stop === 'button' ? 'the stop button' : 'Escape'} stops ${mode.name}`, async (t) => {
    const member = await registerMember(site, 'stop');
    const shell = await openShell();
    t.after(() => shell.close());
    await storeSession(shell, member, { selectedModel: mode.model });
    const alerts = [];
    await shell.navigate(CHAT_PAGE);
    await waitInPage(
      shell,
      'the chat page',
      `
      return document.readyState === "complete" && !!window.runMeeting && !!window.KavelApp.answerControl;`,
      alerts,
    );
    const earlier = await site.upstream.stats();

    if (mode.meeting) {
      await shell.click(await shell.find('#initial-meeting-btn'));
      await shell.waitFor('the introduction dialog', () =>
        shell.probe(`return document.getElementById("meeting-intro-overlay").classList.contains("show");`),
      );
      await typeInto(shell, '#main-search-input', '谐波超标' + HELD);
      await shell.click(await shell.find('#meeting-intro-start'));
    } else {
      await typeInto(shell, '#main-search-input', '越级跳闸' + HELD + ENTER);
    }
    await waitInPage(shell, 'the first piece, with the stop button', FIRST_PIECE_SHOWN, alerts);
    if (mode.shot) {
      await framesDrawn(shell, 3);
      await shell.windowScreenshot(mode.shot);
    }

    if (mode.stop === 'button') await shell.click(await shell.find('#sendButton'));
    else await typeInto(shell, '#messageInput', ESCAPE);
    const stopped = await waitInPage(shell, 'the answer to stop', STOPPED, alerts);
    assert.deepEqual(stopped, { assistantEntries: 0 }, 'nothing of the stopped answer is stored');
    const stats = await site.upstream.stats();
    assert.equal(stats.requests - earlier.requests, mode.requests, 'nothing more was asked after the stop');
    assert.deepEqual(alerts, []);
  });
}
