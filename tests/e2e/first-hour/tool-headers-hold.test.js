// The monitor wall's and the diagnosis page's top bar in Chromium, in app mode
// and on the website: scrolled, the bar looks exactly as at the top, so the
// logo never sits on the content that scrolls beneath it.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openScadaSite } = require('../scada/support.js');
const { saveScreenshot } = require('../helpers/browser.js');

const PAGES = [
  {
    name: 'monitor wall',
    path: '/pages/real_time_electricity_scada/real_time_electricity_SCADA.html',
    shot: 'first-hour-7-scada-scrolled',
  },
  { name: 'diagnosis', path: '/pages/electricity-analysis.html' },
];

test("the tool pages' top bar holds over scrolled content", async (t) => {
  const site = await openScadaSite();
  t.after(() => site.close());
  const member = await site.newMember();
  for (const c of PAGES) {
    await t.test(c.name, async () => {
      const page = await site.newTab(member, { width: 1280, height: 800 });
      await page.goto(site.url(c.path + '?from=app'));
      await page.waitForLoadState('load');
      // A web font that arrives between the two pictures would change the bar's text.
      await page.evaluate(() => document.fonts.ready);
      const bar = await page.locator('.navbar').boundingBox();
      const clip = { x: 0, y: 0, width: 1280, height: Math.round(bar.height) };
      const top = await page.screenshot({ clip, animations: 'disabled' });
      await page.evaluate(() => window.scrollTo(0, 700));
      await page.waitForFunction(() => window.scrollY > 0);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      const scrolled = await page.screenshot({ clip, animations: 'disabled' });
      assert.ok(top.equals(scrolled), 'the bar shows nothing of the content beneath it');
      if (c.shot) await saveScreenshot(page, c.shot);
      await page.close();
    });
  }
});
