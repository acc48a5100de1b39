// Screenshots of every website page (test-results/site/) at a desktop and a
// phone size, signed in so the gated pages show. Each page must fit the
// phone's width: nothing may stick out sideways.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { openWebsite, screenshot, SHOTS } = require('./support.js');

const SIZES = [
  { width: 1280, height: 800 },
  { width: 390, height: 844 },
];
const PAGES = [
  ['home-zh', '/pages/index.html'],
  ['home-en', '/pages/en/en_index.html'],
  ['contact-zh', '/pages/contact-forms.html'],
  ['contact-en', '/pages/en/en_contact-forms.html'],
  ['retrofit-zh', '/pages/1000perAncker.html'],
  ['retrofit-en', '/pages/en/en_1000perAncker.html'],
  ['monitoring-zh', '/pages/24_7_monitoring.html'],
  ['monitoring-en', '/pages/en/en_24_7_monitoring.html'],
  ['platform-zh', '/pages/connect_other_entity.html'],
  ['platform-en', '/pages/en/en_em_connect_other_entity.html'],
];

// Lazy pictures load only near the window: scroll through once, then back.
async function loadEverything(page) {
  await page.evaluate(async () => {
    for (let y = 0; y < document.documentElement.scrollHeight; y += window.innerHeight / 2) {
      window.scrollTo(0, y);
      await new Promise((done) => requestAnimationFrame(done));
    }
    await Promise.all(
      [...document.images].map((image) =>
        image.complete
          ? null
          : new Promise((done) => {
              image.onload = image.onerror = done;
            }),
      ),
    );
    window.scrollTo(0, 0);
  });
}

test('website screenshots', async (t) => {
  const site = await openWebsite();
  t.after(() => site.close());
  const member = await site.newMember();

  for (const size of SIZES) {
    await t.test(`${size.width}x${size.height}`, async () => {
      const page = await site.newTab({ user: member, ...size });
      for (const [name, pagePath] of PAGES) {
        await page.goto(site.url(pagePath));
        if (name.startsWith('contact')) await page.waitForSelector('.cards-container .card');
        if (name.startsWith('contact')) await page.click('.applicant-card .card-header');
        await loadEverything(page);
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        assert.ok(overflow <= 0, `${name} is ${overflow}px wider than the window`);
        await screenshot(page, `${name}-${size.width}x${size.height}`);
      }
      await page.goto(site.url('/pages/index.html'));
      if (size.width < 600) {
        await page.click('#mobile-menu-toggle');
        await screenshot(page, `home-zh-menu-${size.width}x${size.height}`);
        await page.click('#mobile-menu-toggle');
      } else {
        await page.click('#navMoreBtn');
        await page.screenshot({
          path: path.join(SHOTS, `home-zh-expanded-menu-${size.width}x${size.height}.png`),
          animations: 'disabled',
        });
      }
      await page.click('#kavel-chat-fab');
      await page.screenshot({
        path: path.join(SHOTS, `home-zh-assistant-${size.width}x${size.height}.png`),
        animations: 'disabled',
      });
      assert.deepEqual(page.pageErrors, []);
    });
  }
});
