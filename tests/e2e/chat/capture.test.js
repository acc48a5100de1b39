// Dictation and photos in Chromium against the real server: Chromium's fake
// microphone plays a spoken question (made by espeak-ng) into the recorder,
// the server's speech service (pointed at the fake upstream) transcribes it
// and the text is sent; Chromium's fake camera gives the photo that rides on
// the next proxy request as its image.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { openChatSite, settled, screenshot } = require('./support.js');

const FAKE_TRANSCRIPT = '模拟语音识别结果：请分析三号变压器的温度。';
// How long the fake microphone is recorded: the length of what is said, not a wait for an event.
const RECORDING_MS = 1200;

function spokenQuestion() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-voice-'));
  const file = path.join(folder, 'question.wav');
  execFileSync('espeak-ng', ['-v', 'zh', '-s', '150', '-w', file, '请分析三号变压器的温度']);
  return { file, remove: () => fs.rmSync(folder, { recursive: true, force: true }) };
}

test('voice and image input', async (t) => {
  const voice = spokenQuestion();
  const site = await openChatSite({
    browserArgs: [
      '--use-fake-ui-for-media-stream',
      '--use-fake-device-for-media-stream',
      `--use-file-for-fake-audio-capture=${voice.file}%noloop`,
    ],
  });
  t.after(async () => {
    await site.close();
    voice.remove();
  });
  const member = await site.newMember();

  await t.test(
    'dictation records the fake microphone, the speech service transcribes it, the text is sent',
    async () => {
      const page = await site.newTab(member, { storage: { selectedModel: 'qwen' } });
      // The page's own recogniser would need the network; without one the recorder answers.
      await page.addInitScript(() => {
        delete window.webkitSpeechRecognition;
        delete window.SpeechRecognition;
      });
      await page.goto(site.url('/pages/search.html?from=app'));
      await page.waitForSelector('#main-search-input');
      await site.upstreams.qwen.reset();

      await page.click('#initial-search-section [data-voice-toggle]');
      await page.waitForSelector('#voice-recording-banner:not([hidden])');
      assert.equal(
        await page.textContent('#voice-recording-banner .voice-recording-text'),
        '正在录音，再次点击麦克风结束',
      );
      await screenshot(page, 'voice-recording-1280x800');
      await page.waitForTimeout(RECORDING_MS);
      await page.click('#initial-search-section [data-voice-toggle]');

      await page.waitForFunction(() => JSON.parse(localStorage.getItem('chatHistory') || '[]').length === 2);
      const state = await settled(page);
      assert.equal(state.rows[0].text, FAKE_TRANSCRIPT);
      assert.equal(state.stored[0].content, FAKE_TRANSCRIPT);
      const [transcription, chat] = await site.upstreams.qwen.requests();
      assert.match(transcription.path, /\/audio\/transcriptions$/);
      const audio = transcription.parts.find((part) => part.name === 'file');
      assert.ok(audio && audio.size > 1000, `the recording reached the speech service (${audio && audio.size} bytes)`);
      assert.equal(chat.body.messages.at(-1).content, FAKE_TRANSCRIPT);
      assert.equal(await page.isVisible('#voice-recording-banner'), false);
      assert.deepEqual(page.alerts, []);
      await page.close();
    },
  );

  await t.test(
    'a photo from the fake camera becomes the pending image, rides on the request and is cleared',
    async () => {
      const page = await site.newTab(member, { storage: { selectedModel: 'qwen' } });
      await page.goto(site.url('/pages/search.html?from=app'));
      await page.waitForSelector('#main-search-input');
      await site.upstreams.qwen.reset();

      await page.click('#initial-search-section [data-camera-capture]');
      await page.waitForFunction(() => {
        const video = document.getElementById('ai-camera-video');
        return video && video.videoWidth > 0 && !document.getElementById('ai-camera-modal').hidden;
      });
      await screenshot(page, 'camera-dialog-1280x800');
      await page.click('#ai-camera-shutter');
      await page.waitForSelector('#ai-image-preview-bar:not([hidden]) img');
      const pending = await page.evaluate(() => window.AIProxy.state.pendingImage);
      assert.match(pending, /^data:image\/jpeg;base64,/);
      assert.equal(await page.evaluate(() => !!window.AIProxy.state.cameraStream), false, 'the camera is released');
      await screenshot(page, 'camera-thumbnail-1280x800');

      await page.fill('#main-search-input', '这张照片里的表计读数正常吗？');
      await page.press('#main-search-input', 'Enter');
      await page.waitForFunction(() => JSON.parse(localStorage.getItem('chatHistory') || '[]').length === 2);
      await settled(page);
      const last = await site.upstreams.qwen.lastRequest();
      const question = last.body.messages.at(-1);
      assert.ok(Array.isArray(question.content), 'the question carries parts');
      assert.deepEqual(
        question.content.map((part) => part.type),
        ['text', 'image_url'],
      );
      assert.equal(question.content[1].image_url.url, pending);
      assert.equal(await page.evaluate(() => window.AIProxy.state.pendingImage), null, 'cleared after the send');
      assert.equal(await page.isVisible('#ai-image-preview-bar-chat img'), false);
      await page.close();
    },
  );
});
