// A photo on the chat page in the real shell window, through the page's own
// camera dialog: the test build's simulated camera streams into the dialog,
// the shutter makes the pending image whose thumbnail shows above the input,
// the camera is let go, and the next question carries the picture to the
// real server's proxy (and on to the fake provider).
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { openShell } = require('../helpers/webkit');
const { startProductionServer } = require('./production-server');
const { CHAT_PAGE, registerMember, waitInPage, typeInto, framesDrawn, storeSession } = require('./session-support');

let site;

before(async () => {
  site = await startProductionServer();
});

after(async () => {
  if (site) await site.stop();
});

// The camera dialog and the thumbnail of the initial screen as shown.
function cameraScreen() {
  const modal = document.getElementById('ai-camera-modal');
  const video = document.getElementById('ai-camera-video');
  const bar = document.getElementById('ai-image-preview-bar');
  const thumbnail = bar && !bar.hidden ? bar.querySelector('img') : null;
  const box = thumbnail ? thumbnail.getBoundingClientRect() : null;
  return {
    dialogOpen: !!modal && !modal.hidden,
    streaming: !!video && video.videoWidth > 0,
    thumbnail:
      thumbnail && thumbnail.complete && box.width > 0 && box.height > 0
        ? { width: thumbnail.naturalWidth, height: thumbnail.naturalHeight, shown: Math.round(box.width) }
        : null,
    pending: window.AIProxy.state.pendingImage,
    cameraHeld: !!window.AIProxy.state.cameraStream,
  };
}

test('the camera dialog in the shell window: the shutter makes the thumbnail, the photo rides on the question', async (t) => {
  const member = await registerMember(site, 'camera');

  const shell = await openShell();
  t.after(() => shell.close());
  await storeSession(shell, member, { selectedModel: 'qwen' });
  const alerts = [];
  await shell.navigate(CHAT_PAGE);
  await waitInPage(
    shell,
    'the chat page with its camera button',
    `
    return document.readyState === "complete" && !!window.AIProxy &&
      !!document.querySelector("#initial-search-section [data-camera-capture]");`,
    alerts,
  );

  await shell.click(await shell.find('#initial-search-section [data-camera-capture]'));
  await waitInPage(
    shell,
    'the camera dialog showing the camera',
    `
    const screen = (${cameraScreen})();
    return screen.dialogOpen && screen.streaming && screen;`,
    alerts,
  );
  await framesDrawn(shell, 20);
  await shell.windowScreenshot('chat-camera-dialog-1280x800');

  await shell.click(await shell.find('#ai-camera-shutter'));
  const taken = await waitInPage(
    shell,
    'the thumbnail of the photo',
    `
    const screen = (${cameraScreen})();
    return screen.thumbnail && screen;`,
    alerts,
  );
  assert.deepEqual(alerts, [], 'the camera opened without a refusal or a fallback');
  assert.equal(taken.dialogOpen, false, 'the dialog closes with the shutter');
  assert.equal(taken.cameraHeld, false, 'the camera is let go');
  assert.match(taken.pending, /^data:image\/jpeg;base64,/);
  assert.deepEqual(
    [taken.thumbnail.width, taken.thumbnail.height],
    [1280, 720],
    'the photo has the size the dialog asks for',
  );
  assert.ok(taken.thumbnail.shown < 200, `a thumbnail, not the photo at full size (${taken.thumbnail.shown} px)`);
  await framesDrawn(shell, 20);
  await shell.windowScreenshot('chat-camera-thumbnail-1280x800');

  await site.upstream.reset();
  await typeInto(shell, '#main-search-input', '这张照片里的表计读数正常吗？\uE007');
  const sent = await waitInPage(
    shell,
    'the question with the photo answered',
    `
    const stored = JSON.parse(localStorage.getItem("chatHistory") || "[]");
    return stored.length === 2 && { pending: window.AIProxy.state.pendingImage };`,
    alerts,
  );
  assert.equal(sent.pending, null, 'the pending image is cleared once sent');
  const question = (await site.upstream.lastRequest()).body.messages.at(-1);
  assert.deepEqual(
    question.content.map((part) => part.type),
    ['text', 'image_url'],
  );
  assert.equal(question.content[1].image_url.url, taken.pending, 'the very photo reached the provider');
  assert.deepEqual(alerts, []);
});
