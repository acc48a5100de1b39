// Dictation on the chat page in the real shell window, through the page's own
// controls: the microphone button starts the recorder on the test build's
// simulated microphone (inside the shell the page always records, it never
// asks a system recogniser), the second press ends it, the real server's
// speech service (pointed at the fake provider) transcribes it, and the
// transcript goes into the input and is sent as the question.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { openShell } = require('../helpers/webkit');
const { startProductionServer } = require('./production-server');
const { CHAT_PAGE, QWEN_ANSWER, registerMember, waitInPage, framesDrawn, storeSession } = require('./session-support');

const FAKE_TRANSCRIPT = '模拟语音识别结果：请分析三号变压器的温度。';
// How long the microphone is recorded: the length of what is said, not a wait for an event.
const RECORDING_MS = 1500;

let site;

before(async () => {
  site = await startProductionServer();
});

after(async () => {
  if (site) await site.stop();
});

// The voice input as the user sees it, and what the chat has stored.
function voiceScreen() {
  const banner = document.getElementById('voice-recording-banner');
  const bannerText = banner && banner.querySelector('.voice-recording-text');
  return {
    recording: !!banner && !banner.hidden,
    bannerText: bannerText ? bannerText.textContent.trim() : null,
    input: document.getElementById('main-search-input').value,
    rows: [...document.querySelectorAll('#chat-messages > .message')].map((row) =>
      (row.querySelector('.message-content') || row).innerText.trim(),
    ),
    typedIn: window.dictatedInputs,
    stored: JSON.parse(localStorage.getItem('chatHistory') || '[]'),
  };
}

test('the microphone button records in the shell window, the speech service transcribes, the question is sent', async (t) => {
  const member = await registerMember(site, 'dictation');

  const shell = await openShell();
  t.after(() => shell.close());
  await storeSession(shell, member, { selectedModel: 'qwen' });
  const alerts = [];
  await shell.navigate(CHAT_PAGE);
  await waitInPage(
    shell,
    'the chat page with its voice input',
    `
    return document.readyState === "complete" && !!window.AIProxy &&
      !!document.querySelector("#initial-search-section [data-voice-toggle]");`,
    alerts,
  );
  await site.upstream.reset();
  // What reaches the input before the page sends it on.
  await shell.execute(`window.dictatedInputs = [];
    const input = document.getElementById("main-search-input");
    input.addEventListener("input", () => window.dictatedInputs.push(input.value));`);

  await shell.click(await shell.find('#initial-search-section [data-voice-toggle]'));
  const recording = await waitInPage(
    shell,
    'the recording banner',
    `
    const screen = (${voiceScreen})();
    return screen.recording && screen;`,
    alerts,
  );
  assert.equal(recording.bannerText, '正在录音，再次点击麦克风结束');
  const started = Date.now();
  await framesDrawn(shell, 20);
  await shell.windowScreenshot('chat-voice-recording-1280x800');
  await new Promise((resolve) => setTimeout(resolve, Math.max(0, started + RECORDING_MS - Date.now())));
  await shell.click(await shell.find('#initial-search-section [data-voice-toggle]'));

  const answered = await waitInPage(
    shell,
    'the transcribed question answered and stored',
    `
    const screen = (${voiceScreen})();
    return screen.stored.length === 2 && screen;`,
    alerts,
  );
  assert.deepEqual(alerts, [], 'no error dialog: the recording was accepted');
  assert.equal(answered.recording, false, 'the banner is gone');
  assert.equal(answered.stored[0].content, FAKE_TRANSCRIPT);
  assert.deepEqual(answered.typedIn, [FAKE_TRANSCRIPT], 'the transcript was put into the input');
  assert.equal(answered.rows[0], FAKE_TRANSCRIPT, 'the transcript is the question on screen');
  assert.ok(answered.rows.at(-1).includes(QWEN_ANSWER), answered.rows.at(-1));
  assert.equal(answered.input, '', 'the input is emptied once the question is sent');

  const [transcription, chat] = await site.upstream.requests();
  assert.match(transcription.path, /\/audio\/transcriptions$/);
  const audio = transcription.parts.find((part) => part.name === 'file');
  assert.ok(audio && audio.size > 1000, `the recording reached the speech service (${audio && audio.size} bytes)`);
  assert.match(audio.content_type, /^audio\//);
  assert.equal(chat.body.messages.at(-1).content, FAKE_TRANSCRIPT);

  await framesDrawn(shell, 2);
  await shell.windowScreenshot('chat-voice-answered-1280x800');
});
