// New sandbox devices in Chromium against the real server: devices put in
// from the deployment buttons and the calculator each land on a free place of
// the canvas — on no other card and not on the bin — while there is one.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../helpers/server.js');
const { launchBrowser, saveScreenshot } = require('../helpers/browser.js');
const { openLab } = require('../sandbox/lab-browser.js');

function placement() {
  const { plant, view, scene } = window.PowerLab.page;
  const reach = window.PowerLab.scene.BIN_DROP_DISTANCE;
  const cards = plant.devices.map((d) => ({ id: d.id, x: d.x, y: d.y, w: d.w, h: d.h, bin: scene.distanceToBin(d) }));
  const overlapping = [];
  cards.forEach((a, i) =>
    cards.slice(i + 1).forEach((b) => {
      if (a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h) overlapping.push([a.id, b.id]);
    }),
  );
  return {
    count: cards.length,
    overlapping,
    onTheBin: cards.filter((c) => c.bin < reach).map((c) => c.id),
    outside: cards
      .filter((c) => c.x < 0 || c.y < 0 || c.x + c.w > view.viewW || c.y + c.h > view.viewH)
      .map((c) => c.id),
  };
}

test('new sandbox devices land on free places', async (t) => {
  const server = await startServer();
  t.after(() => server.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const page = await openLab(browser, server.origin);

  for (const kind of ['line', 'cold', 'solar', 'bess']) {
    await page.evaluate((type) => window.spawn(type), kind);
  }
  for (let i = 0; i < 2; i += 1) await page.evaluate(() => window.addCalcDevice());

  const seen = await page.evaluate(placement);
  assert.equal(seen.count, 4 + 6);
  assert.deepEqual(seen.overlapping, [], 'cards on top of each other');
  assert.deepEqual(seen.onTheBin, [], 'cards on the bin');
  assert.deepEqual(seen.outside, [], 'cards outside the canvas');
  await saveScreenshot(page, 'first-hour-7-sandbox-placement');
  assert.deepEqual(page.pageErrors, []);
});
