// Video and audio of the page origin in the real shell window (the test build
// over the shell fixture, tests/shell/fixture/pages/media.html): the muted,
// looping video at half speed reaches canplay, its time advances, a seek to
// the middle lands there, src and currentSrc stay the page's own address, and
// the window shows its picture; the audio element plays through to ended;
// the page scheme answers a byte range with 206.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { openShell } = require('../helpers/webkit');
const { builtProgram } = require('../helpers/built-programs');

const PAGE = 'quorvex://localhost/pages/media.html';
const VIDEO_ADDRESS = 'quorvex://localhost/assets/media/moving-picture.mp4?v=fixture1';
const AUDIO_ADDRESS = 'quorvex://localhost/assets/media/tone.m4a';
const VIDEO_SECONDS = 4;
const VIDEO_BYTES = 150580;

let shell;

// No sound card here: ALSA's null device plays the tone in real time, silently.
function silentSoundDevice() {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-alsa-')), 'asound.conf');
  fs.writeFileSync(file, 'pcm.!default {\n  type null\n}\n');
  process.env.ALSA_CONFIG_PATH = file;
  return () => fs.rmSync(path.dirname(file), { recursive: true, force: true });
}
let removeSoundDevice = () => {};

before(async () => {
  removeSoundDevice = silentSoundDevice();
  shell = await openShell({
    binary: builtProgram('quorvex-test-shell', 'QUORVEX_TEST_SHELL', ['build/tests/shell/quorvex-test-shell']),
  });
  await shell.navigate(PAGE);
});

after(async () => {
  if (shell) await shell.close();
  removeSoundDevice();
});

// Resolves with `probe()`'s first truthy value, checked on each of the
// element's `events` (and once at once); rejects on the element's error.
function waitForMedia(id, events, probe, done) {
  const element = document.getElementById(id);
  const check = () => {
    if (element.error) return done({ error: `${element.error.code} ${element.error.message}` });
    const value = probe(element);
    if (!value) return;
    events.forEach((name) => element.removeEventListener(name, check));
    done(value);
  };
  events.concat(['error']).forEach((name) => element.addEventListener(name, check));
  check();
}

async function inPage(id, events, probe) {
  const result = await shell.executeAsync(
    `(${waitForMedia})(arguments[0], arguments[1], ${probe}, arguments[arguments.length - 1]);`,
    id,
    events,
  );
  assert.equal(result.error, undefined, `${id}: ${result.error}`);
  return result;
}

test("the page's muted looping video plays at half speed from its own address", async () => {
  const ready = await inPage(
    'clip',
    ['canplay', 'timeupdate'],
    (video) =>
      video.readyState >= 3 && {
        src: video.src,
        currentSrc: video.currentSrc,
        rate: video.playbackRate,
        duration: video.duration,
        defaultMuted: video.defaultMuted,
        loop: video.loop,
        paused: video.paused,
        time: video.currentTime,
        canplay: window.mediaEvents.some((entry) => entry.element === 'clip' && entry.event === 'canplay'),
      },
  );
  assert.equal(ready.canplay, true);
  assert.equal(ready.src, VIDEO_ADDRESS);
  assert.equal(ready.currentSrc, VIDEO_ADDRESS);
  assert.deepEqual([ready.rate, ready.defaultMuted, ready.loop, ready.paused], [0.5, true, true, false]);
  assert.ok(Math.abs(ready.duration - VIDEO_SECONDS) < 0.1, `duration ${ready.duration}`);

  const later = await inPage(
    'clip',
    ['timeupdate'],
    new Function('video', `return video.currentTime > ${ready.time} + 0.3 && { time: video.currentTime };`),
  );
  assert.ok(later.time > ready.time, 'the time advances');
});

test('a seek to the middle of the video lands there', async () => {
  const middle = VIDEO_SECONDS / 2;
  await shell.execute(`document.getElementById("clip").currentTime = arguments[0];`, middle);
  const seeked = await inPage(
    'clip',
    ['seeked'],
    (video) =>
      !video.seeking &&
      window.mediaEvents.some((entry) => entry.element === 'clip' && entry.event === 'seeked') && {
        time: video.currentTime,
      },
  );
  assert.ok(Math.abs(seeked.time - middle) < 0.25, `landed at ${seeked.time}`);
});

test("the window shows the video's picture", async () => {
  // Two frames after now, so the shot holds a painted frame.
  await shell.executeAsync(`const done = arguments[arguments.length - 1];
    requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`);
  const box = await shell.execute(`const r = document.getElementById("clip").getBoundingClientRect();
    return { x: Math.round(r.x), y: Math.round(r.y), width: Math.round(r.width), height: Math.round(r.height) };`);
  const shot = await shell.screenshot('page-video-frame');
  const colours = new Set();
  for (let y = box.y + 4; y < box.y + box.height - 4; y += 6) {
    for (let x = box.x + 4; x < box.x + box.width - 4; x += 6) {
      const at = (y * shot.width + x) * 3;
      // Coarse colours: the test picture's bars, not compression noise.
      colours.add(((shot.pixels[at] >> 5) << 6) | ((shot.pixels[at + 1] >> 5) << 3) | (shot.pixels[at + 2] >> 5));
    }
  }
  assert.ok(colours.size >= 8, `the video area shows a picture (${colours.size} colours), not a black box`);
});

test('the audio element plays through to ended', async () => {
  await shell.click(await shell.find('#play-tone'));
  const ended = await inPage(
    'tone',
    ['ended'],
    (audio) =>
      audio.ended && {
        currentSrc: audio.currentSrc,
        time: audio.currentTime,
        duration: audio.duration,
      },
  );
  assert.equal(ended.currentSrc, AUDIO_ADDRESS);
  assert.ok(Math.abs(ended.time - ended.duration) < 0.1, `ended at ${ended.time} of ${ended.duration}`);
});

test('the page scheme answers a byte range with 206', async () => {
  const answers = await shell.executeAsync(
    `const done = arguments[arguments.length - 1];
    const ask = (range) => fetch(arguments[0], { headers: { Range: range } }).then(async (response) => ({
      status: response.status, contentRange: response.headers.get("Content-Range"),
      bytes: (await response.arrayBuffer()).byteLength }));
    Promise.all([ask("bytes=100-199"), ask("bytes=" + arguments[1] + "-")]).then(done, (error) => done(String(error)));`,
    VIDEO_ADDRESS,
    VIDEO_BYTES,
  );
  assert.deepEqual(answers, [
    { status: 206, contentRange: `bytes 100-199/${VIDEO_BYTES}`, bytes: 100 },
    { status: 416, contentRange: `bytes */${VIDEO_BYTES}`, bytes: 0 },
  ]);
});
