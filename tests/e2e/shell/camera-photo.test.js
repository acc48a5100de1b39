// A photo from the window's camera, taken the way the chat's camera dialog
// takes it: the test build's simulated camera streams into a video element,
// the current frame is drawn on a canvas of the picture's own size and
// encoded as a JPEG data URL at quality 0.92. The picture asked for is
// 1280 by 720 (the dialog's ideal), and the JPEG must be exactly that.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { openShell } = require('../helpers/webkit');

let shell;

before(async () => {
  shell = await openShell();
});

after(async () => {
  if (shell) await shell.close();
});

// The width and height in a JPEG's frame header (SOF0 to SOF15, not DHT/JPG/DAC).
function jpegSize(bytes) {
  assert.deepEqual([...bytes.subarray(0, 2)], [0xff, 0xd8], 'a JPEG starts with SOI');
  let at = 2;
  while (at + 9 < bytes.length) {
    assert.equal(bytes[at], 0xff, `a marker at byte ${at}`);
    const marker = bytes[at + 1];
    const length = bytes.readUInt16BE(at + 2);
    if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker)) {
      return { height: bytes.readUInt16BE(at + 5), width: bytes.readUInt16BE(at + 7) };
    }
    at += 2 + length;
  }
  throw new Error('no frame header in the JPEG');
}

function takePhoto(done) {
  (async () => {
    const stream = await navigator.mediaDevices.getUserMedia({
      video: { facingMode: 'user', width: { ideal: 1280 }, height: { ideal: 720 } },
    });
    const video = document.createElement('video');
    video.muted = true;
    video.playsInline = true;
    video.srcObject = stream;
    document.body.appendChild(video);
    await video.play();
    // A frame is there once the picture has a size.
    while (!video.videoWidth) await new Promise((resolve) => requestAnimationFrame(resolve));
    const canvas = document.createElement('canvas');
    canvas.width = video.videoWidth || 640;
    canvas.height = video.videoHeight || 480;
    const context = canvas.getContext('2d');
    context.drawImage(video, 0, 0, canvas.width, canvas.height);
    // How many colours the frame holds: a black or blank frame has one.
    const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
    const colours = new Set();
    for (let i = 0; i < pixels.length; i += 4 * 997)
      colours.add((pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2]);
    const dataUrl = canvas.toDataURL('image/jpeg', 0.92);
    const picture = { width: video.videoWidth, height: video.videoHeight };
    stream.getTracks().forEach((track) => track.stop());
    video.remove();
    return { dataUrl, colours: colours.size, picture };
  })().then(done, (error) => done({ error: String(error) }));
}

test('a photo from the camera becomes a 1280 × 720 JPEG data URL', async () => {
  const photo = await shell.executeAsync(`(${takePhoto})(arguments[arguments.length - 1]);`);
  assert.equal(photo.error, undefined, photo.error);
  assert.deepEqual(photo.picture, { width: 1280, height: 720 });
  const prefix = 'data:image/jpeg;base64,';
  assert.ok(photo.dataUrl.startsWith(prefix), photo.dataUrl.slice(0, 40));
  const jpeg = Buffer.from(photo.dataUrl.slice(prefix.length), 'base64');
  assert.deepEqual(jpegSize(jpeg), { width: 1280, height: 720 });
  assert.ok(photo.colours > 4, `the frame shows a picture, not one flat colour (${photo.colours} colours)`);
});
