// The monitor wall's and the diagnosis page's top bar in Chromium, in app mode
// and on the website: scrolled, the bar looks exactly as at the top, so the
// logo never sits on the content that scrolls beneath it.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openScadaSite } = require('../scada/support.js');
const fs = require('node:fs');
const path = require('node:path');
const { saveScreenshot, RESULTS } = require('../helpers/browser.js');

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
      // The diagnosis page shows a start-up progress line above the bar until its
      // modules are up (and half a second after): the bar at rest is after that.
      await page.addInitScript(() => {
        window.addEventListener('kavel-app-ready', () => {
          window.__appReadyForTest = true;
        });
      });
      await page.goto(site.url(c.path + '?from=app'));
      await page.waitForLoadState('load');
      await page.waitForFunction(() => {
        const usesModules = document.querySelector('script[src*="app-module.js"]') !== null;
        const progress = document.getElementById('module-loading-progress');
        const progressHidden = !progress || getComputedStyle(progress).display === 'none';
        return (!usesModules || window.__appReadyForTest === true) && progressHidden;
      });
      // A web font that arrives between the two pictures would change the bar's text.
      await page.evaluate(() => document.fonts.ready);
      const bar = await page.locator('.navbar').boundingBox();
      const clip = { x: 0, y: 0, width: 1280, height: Math.round(bar.height) };
      // The bar at rest first: what the page still adds to it after loading
      // (on a busy machine, later) is not what this looks at.
      let top = await page.screenshot({ clip, animations: 'disabled' });
      for (let tries = 0; tries < 10; tries += 1) {
        const again = await page.screenshot({ clip, animations: 'disabled' });
        if (again.equals(top)) break;
        top = again;
      }
      await page.evaluate(() => window.scrollTo(0, 700));
      await page.waitForFunction(() => window.scrollY > 0);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      const scrolled = await page.screenshot({ clip, animations: 'disabled' });
      if (!top.equals(scrolled)) {
        fs.mkdirSync(RESULTS, { recursive: true });
        fs.writeFileSync(path.join(RESULTS, `bar-${c.name.replace(/ /g, '-')}-top.png`), top);
        fs.writeFileSync(path.join(RESULTS, `bar-${c.name.replace(/ /g, '-')}-scrolled.png`), scrolled);
      }
      assert.ok(
        top.equals(scrolled),
        'the bar shows nothing of the content beneath it (both pictures in test-results/)',
      );
      if (c.shot) await saveScreenshot(page, c.shot);
      await page.close();
    });
  }
});
