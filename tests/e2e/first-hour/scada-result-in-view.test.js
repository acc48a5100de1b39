// The SCADA wall's AI buttons in Chromium against the real server and a fake
// provider: while the answer streams the pressed button shows its progress,
// and the report area, far below the buttons, is brought into view where the
// answer appears, for the analysis and for the maintenance advice.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openScadaSite, openWall } = require('../scada/support.js');
const { saveScreenshot } = require('../helpers/browser.js');

// The report area is shown and its head is on screen (it is the last block of
// the page, so it may sit low when the page cannot scroll further).
function reportInView() {
  const area = document.getElementById('result');
  const box = area.getBoundingClientRect();
  return !area.classList.contains('hidden') && box.top >= 0 && box.top + 80 <= window.innerHeight;
}

const BUTTONS = [
  {
    name: 'the analysis',
    button: '#analyze-btn',
    busy: ' 分析中...',
    kind: 'analyze',
    shot: 'first-hour-8-scada-analysis-in-view',
  },
  { name: 'the maintenance advice', button: '#suggest-btn', kind: 'suggest' },
];

test('the SCADA wall brings its AI result into view', async (t) => {
  const site = await openScadaSite();
  t.after(() => site.close());
  const member = await site.newMember();

  for (const c of BUTTONS) {
    await t.test(c.name, async () => {
      const page = await openWall(site, { member });
      assert.equal(await page.evaluate(reportInView), false, 'no report yet');
      assert.equal(await page.evaluate(() => window.scrollY), 0, 'the wall is seen from its top');
      await site.upstreams.qwen.setScenario('normal:150');
      await page.click(c.button);
      assert.equal(await page.isDisabled(c.button), true);
      assert.equal(await page.isVisible(c.button + ' .fa-spinner'), true, 'progress at the button');
      if (c.busy) assert.equal(await page.textContent(c.button), c.busy);
      await page.waitForFunction(reportInView);
      if (c.shot) await saveScreenshot(page, c.shot);
      await page.waitForFunction((kind) => window.waterMonitorInstance.requestStates[kind] === 'completed', c.kind);
      await site.upstreams.qwen.setScenario('');
      assert.equal(await page.evaluate(reportInView), true);
      assert.deepEqual(page.pageErrors, []);
      await page.close();
    });
  }
});
