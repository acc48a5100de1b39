// A recording through the real shell window's (simulated) microphone comes
// back as text from the real product server's speech service.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { openShell } = require('../helpers/webkit');
const { startProductionServer } = require('./production-server');
const { CHAT_PAGE, registerMember, waitInPage, storeSession } = require('./session-support');

let site;

before(async () => {
  site = await startProductionServer();
});

after(async () => {
  if (site) await site.stop();
});

// Records `ms` of the microphone as the voice input does (the platform's own
// format, the pieces joined and labelled "audio/webm") and hands the recording
// to the page's speech client.
function recordAndTranscribe(ms, done) {
  (async () => {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    const recorder = new MediaRecorder(stream);
    const pieces = [];
    recorder.ondataavailable = (event) => {
      if (event.data.size > 0) pieces.push(event.data);
    };
    const stopped = new Promise((resolve) => {
      recorder.onstop = resolve;
    });
    recorder.start();
    await new Promise((resolve) => setTimeout(resolve, ms));
    recorder.stop();
    await stopped;
    stream.getTracks().forEach((track) => track.stop());
    const recording = new Blob(pieces, { type: 'audio/webm' });
    const text = await window.AIProxy.transcribeAudio(recording);
    return {
      recorderType: recorder.mimeType,
      pieceType: pieces[0] ? pieces[0].type : null,
      bytes: recording.size,
      text,
    };
  })().then(done, (error) => done({ error: String(error) }));
}

test("a recording through the window's microphone comes back as text from /api/asr", async (t) => {
  const member = await registerMember(site, 'voice');

  const shell = await openShell();
  t.after(() => shell.close());
  await storeSession(shell, member);
  await shell.navigate(CHAT_PAGE);
  const alerts = [];
  await waitInPage(
    shell,
    "the chat page's speech client",
    `
    return document.readyState === "complete" && !!window.AIProxy && !!window.AIProxy.transcribeAudio;`,
    alerts,
  );

  const heard = await shell.executeAsync(`(${recordAndTranscribe})(1500, arguments[arguments.length - 1]);`);
  console.log('recorder in the shell:', JSON.stringify(heard));
  assert.equal(heard.error, undefined, heard.error);
  assert.match(heard.recorderType, /^audio\//, 'the recorder makes audio');
  assert.ok(heard.bytes > 1000, `a recording of 1.5 s holds more than ${heard.bytes} bytes`);
  assert.equal(heard.text, '模拟语音识别结果：请分析三号变压器的温度。');

  // The speech service got the recording as a file, typed by what it holds.
  const forwarded = await site.upstream.lastRequest();
  assert.match(forwarded.path, /\/audio\/transcriptions$/);
  const file = forwarded.parts.find((part) => part.name === 'file');
  assert.equal(file.size, heard.bytes, 'the whole recording reached the speech service');
  assert.match(file.content_type, /^audio\//);
  assert.deepEqual(alerts, []);
});
