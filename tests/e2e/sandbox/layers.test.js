// The topology canvas's cached layers in Chromium: the default scene and a
// changed one (another card selected, one switched off) match references
// taken from the page when it still drew everything on every frame, within a
// small tolerance; and a scene where nothing moves draws no frame until
// something in it changes.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startServer } = require('../helpers/server');
const { launchBrowser } = require('../helpers/browser');
const { openLab } = require('./lab-browser');
const { captureScene } = require('./scene-capture');

const FIXTURES = path.join(__dirname, 'fixtures');
// The canvas is compared as it shows, over its container's background: a
// pixel counts as different when a channel is off by more than CHANNEL_TOLERANCE,
// and none may be off by more than WORST_TOLERANCE. The glow of the flow dashes
// is now one blur of them all instead of one shadow each, which moves its edges
// by a few levels.
const BACKGROUND = [5, 5, 5];
const CHANNEL_TOLERANCE = 24;
const WORST_TOLERANCE = 64;
const PIXEL_SHARE = 0.002;

let server;
let browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.stop();
});

// Runs in the page: compares two PNG data URLs pixel by pixel, each laid over `background`.
async function comparePngs([actualUrl, referenceUrl, channelTolerance, background]) {
  const pixels = async (url) => {
    const image = new Image();
    image.src = url;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const ctx = canvas.getContext('2d');
    ctx.drawImage(image, 0, 0);
    return { width: image.width, height: image.height, data: ctx.getImageData(0, 0, image.width, image.height).data };
  };
  const actual = await pixels(actualUrl);
  const reference = await pixels(referenceUrl);
  if (actual.width !== reference.width || actual.height !== reference.height) {
    return { sizes: [actual.width, actual.height, reference.width, reference.height] };
  }
  let different = 0;
  let worst = 0;
  for (let i = 0; i < actual.data.length; i += 4) {
    let off = 0;
    for (let c = 0; c < 3; c++) {
      const shown = (data) => (data[i + c] * data[i + 3] + background[c] * (255 - data[i + 3])) / 255;
      off = Math.max(off, Math.abs(shown(actual.data) - shown(reference.data)));
    }
    worst = Math.max(worst, off);
    if (off > channelTolerance) different += 1;
  }
  return { different, total: actual.data.length / 4, worst };
}

for (const name of ['default', 'changed']) {
  test(`the ${name} scene draws as it did before the canvas kept layers`, async () => {
    const page = await openLab(browser, server.origin);
    try {
      const actual = await captureScene(page, name);
      const reference =
        'data:image/png;base64,' + fs.readFileSync(path.join(FIXTURES, `scene-${name}.png`)).toString('base64');
      const result = await page.evaluate(comparePngs, [actual, reference, CHANNEL_TOLERANCE, BACKGROUND]);
      assert.equal(result.sizes, undefined, `canvas and reference sizes: ${result.sizes}`);
      assert.ok(
        result.different <= result.total * PIXEL_SHARE,
        `${result.different} of ${result.total} pixels differ (worst channel difference ${result.worst})`,
      );
      assert.ok(result.worst <= WORST_TOLERANCE, `worst channel difference ${result.worst}`);
    } finally {
      await page.close();
    }
  });
}

test('a scene where nothing moves draws no frame until something changes', async () => {
  const page = await openLab(browser, server.origin);
  try {
    const frames = await page.evaluate(async () => {
      const nextFrames = async (count) => {
        for (let i = 0; i < count; i++) await new Promise((resolve) => requestAnimationFrame(resolve));
      };
      const { plant, view, refresh } = window.PowerLab.page;
      let clears = 0;
      const clearRect = view.context.clearRect;
      view.context.clearRect = function (...args) {
        clears += 1;
        return clearRect.apply(this, args);
      };
      const drawnOver = async (count) => {
        clears = 0;
        await nextFrames(count);
        return clears;
      };
      const running = await drawnOver(5);
      plant.devices.forEach((device) => {
        device.isOn = false;
      });
      refresh();
      await nextFrames(2);
      const still = await drawnOver(10);
      plant.selectedDevice = plant.devices[1];
      const afterChange = await drawnOver(10);
      return { running, still, afterChange, live: plant.devices.filter((d) => d.isLive).length };
    });
    assert.equal(frames.live, 0);
    assert.ok(frames.running >= 4, `with live wires every frame draws (${frames.running} of 5)`);
    assert.equal(frames.still, 0, 'nothing drawn while nothing moves');
    assert.equal(frames.afterChange, 1, 'one frame for one change');
  } finally {
    await page.close();
  }
});
