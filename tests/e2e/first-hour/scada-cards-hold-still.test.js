// The SCADA wall's cards hold still in Chromium: a sample out of range lights
// the cards' linkage hints, and neither the cards nor the buttons below them
// move or change size.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openScadaSite, openWall } = require('../scada/support.js');
const { saveScreenshot } = require('../helpers/browser.js');

function layout() {
  const box = (node) => node.getBoundingClientRect().toJSON();
  return {
    cards: [...document.querySelectorAll('.value-card')].map(box),
    buttons: ['refresh-data', 'analyze-btn', 'suggest-btn'].map((id) => box(document.getElementById(id))),
    hints: [...document.querySelectorAll('.linkage-hint.active')].length,
  };
}

test('an alarm lights the hints and nothing moves', async (t) => {
  const site = await openScadaSite();
  t.after(() => site.close());
  for (const width of [1280, 960]) {
    await t.test(`${width} px wide`, async () => {
      const page = await openWall(site, { width, height: 800 });
      // Every reading in range: no hint.
      await page.evaluate(() =>
        window.waterMonitorInstance.checkLinkage({
          temperature: 220,
          ammonia: 50,
          salinity: 0.95,
          alkalinity: 3,
          oxygen: 1,
          ph: 40,
        }),
      );
      const calm = await page.evaluate(layout);
      assert.equal(calm.hints, 0);
      // Every reading out of range: a hint on every card.
      await page.evaluate(() =>
        window.waterMonitorInstance.checkLinkage({
          temperature: 250,
          ammonia: 50.5,
          salinity: 0.8,
          alkalinity: 8,
          oxygen: 3,
          ph: 80,
        }),
      );
      const alarmed = await page.evaluate(layout);
      assert.equal(alarmed.hints, 6);
      assert.deepEqual(alarmed.cards, calm.cards, 'the cards keep their size and place');
      assert.deepEqual(alarmed.buttons, calm.buttons, 'the buttons stay where the pointer is');
      if (width === 1280) await saveScreenshot(page, 'first-hour-7-scada-hints');
      await page.close();
    });
  }
});
