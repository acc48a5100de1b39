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

test('painting only what changed, the selected top card over the layers, gives the picture of painting everything, change after change', async () => {
  const page = await openLab(browser, server.origin);
  try {
    const steps = await page.evaluate(() => {
      const { plant, view, scene, refresh } = window.PowerLab.page;
      const kinds = ['line', 'cold', 'solar', 'bess'];
      // 40 cards overlapping one another, some at fractions of a pixel.
      plant.devices = [];
      for (let i = 0; i < 40; i++) {
        plant.devices.push(
          window.PowerLab.model.createDevice(
            plant,
            kinds[i % 4],
            210 + ((i * 37) % 540) + (i % 3) / 3,
            150 + ((i * 53) % 360),
          ),
        );
      }
      plant.maxCurrent = 1e9;
      refresh();
      const ctx = view.context;
      const picture = () => {
        plant.devices.forEach((device) => {
          device.rotAngle = 1;
        });
        scene.drawScene(ctx);
        return ctx.getImageData(0, 0, ctx.canvas.width, ctx.canvas.height).data;
      };
      const changes = {
        'another card selected': () => (plant.selectedDevice = plant.devices[7]),
        'a card moved by a fraction of a pixel': () => (plant.devices[12].x += 7.3),
        'a card brought to the top': () => plant.devices.push(plant.devices.splice(3, 1)[0]),
        'a card switched off': () => (plant.devices[20].isOn = false),
        "a load's resistance changed": () => (plant.devices[4].resistance = 90),
        'a card removed': () => plant.devices.splice(30, 1),
        'a card added': () => plant.devices.push(window.PowerLab.model.createDevice(plant, 'solar', 400.5, 260)),
        'the selected card brought to the top (lifted over the layers)': () => {
          plant.selectedDevice = plant.devices[5];
          plant.devices.push(plant.devices.splice(5, 1)[0]);
        },
        'the lifted card dragged': () => {
          plant.selectedDevice.x += 11.5;
          plant.selectedDevice.y -= 20;
        },
        'the grid hidden': () => (view.showGrid = false),
        'the breaker opened': () => (plant.breakerState = 'off'),
      };
      picture();
      return Object.entries(changes).map(([name, change]) => {
        change();
        const partly = picture();
        // Everything painted, the top card in its layer like every other.
        view.liftTopCard = false;
        scene.repaintAll();
        const whole = picture();
        view.liftTopCard = true;
        let worst = 0;
        let different = 0;
        for (let i = 0; i < whole.length; i += 4) {
          let off = 0;
          for (let c = 0; c < 4; c++) off = Math.max(off, Math.abs(whole[i + c] - partly[i + c]));
          worst = Math.max(worst, off);
          if (off > 0) different += 1;
        }
        return { name, worst, share: different / (whole.length / 4) };
      });
    });
    // A stroke clipped to a small region is antialiased by another scan converter, which moves
    // the edges of thin lines by a few levels; anything left stale or missing would be far more.
    for (const { name, worst, share } of steps) {
      assert.ok(worst <= CHANNEL_TOLERANCE, `${name}: a channel differs by ${worst}`);
      assert.ok(share <= PIXEL_SHARE, `${name}: ${(share * 100).toFixed(3)} % of the pixels differ`);
    }
  } finally {
    await page.close();
  }
});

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
