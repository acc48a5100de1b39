// The diagnosis page's "Use live values" button in Chromium against the real
// quorvex-server polling the meter simulator: the button sets the sliders
// from the newest sample (clamped to their ranges), the displays and the
// status follow as for a slider move, and a note names the source and time;
// without sources there is no button. Both languages.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startServer } = require('../helpers/server.js');
const { launchBrowser, recordDialogsAndErrors } = require('../helpers/browser.js');
const { routeOriginTo, routeProductionOriginTo, DEVELOPMENT_ACCOUNT_ORIGIN } = require('../helpers/routing.js');
const { registerAccount } = require('../helpers/accounts.js');
const { startRoomMeter } = require('../helpers/meter-simulator.js');

const ROOT = path.resolve(__dirname, '..', '..', '..');
const SHOTS = path.join(ROOT, 'test-results', 'diagnosis');
const PAGES = { zh: '/pages/electricity-analysis.html', en: '/pages/en/en_electricity-analysis.html' };

async function openSite({ withMeter }) {
  let meter = null;
  let args = [];
  if (withMeter) ({ meter, serverArgs: args } = await startRoomMeter('park'));
  const server = await startServer({ trialMembership: true, args });
  const browser = await launchBrowser();
  await routeOriginTo(browser, DEVELOPMENT_ACCOUNT_ORIGIN, server);
  await routeOriginTo(browser, 'http://127.0.0.1:5002', server);
  await routeProductionOriginTo(browser, server, 'ai_proxy.js');
  let accounts = 0;
  return {
    meter,
    server,
    async open(language) {
      accounts += 1;
      const user = await registerAccount(server.origin, { email: `live-dx-${process.pid}-${accounts}@plant.example` });
      const page = await browser.newPage();
      await page.setViewportSize({ width: 1280, height: 900 });
      recordDialogsAndErrors(page);
      await page.goto(server.origin + '/pages/app.html');
      await page.evaluate((record) => {
        localStorage.clear();
        localStorage.setItem('kavel_auth_token', record.token);
        localStorage.setItem('kavel_auth_user', JSON.stringify(record));
      }, user);
      await page.goto(server.origin + PAGES[language]);
      await page.waitForSelector('#temp-slider');
      return page;
    },
    async close() {
      await browser.close();
      await server.stop();
      if (meter) await meter.stop();
    },
  };
}

test('diagnosis page: use live values', async (t) => {
  const site = await openSite({ withMeter: true });
  t.after(() => site.close());
  // Values inside and outside the sliders' ranges (temperature 72 °C > 65 °C).
  await site.meter.command('set voltage 231.4');
  await site.meter.command('set temperature 72');
  await site.meter.command('set power_factor 0.87');

  for (const [language, label, note] of [
    ['zh', '读取实时数据', /^已读取实时数据：1号配电室，采样时间 .+（超出滑块范围的数值已限制在范围内）$/],
    [
      'en',
      'Use live values',
      /^Live values from 1号配电室, sampled at .+ \(values beyond a slider's range are held at its end\)$/,
    ],
  ]) {
    await t.test(language, async () => {
      const page = await site.open(language);
      await page.waitForSelector('#live-values-btn');
      assert.equal((await page.textContent('#live-values-btn')).trim(), label);
      // A sample with all three values set may still be on its way: pressed
      // again until the newest sample carries them.
      const carriesAll = () =>
        page.evaluate(() => {
          const value = (id) => document.getElementById(id).value;
          return value('temp-slider') === '231' && value('ph-slider') === '65' && value('salinity-slider') === '0.87';
        });
      const deadline = Date.now() + 15000;
      while (!(await carriesAll()) && Date.now() < deadline) {
        const read = page.waitForResponse((response) => response.url().includes('/api/telemetry/latest'));
        await page.click('#live-values-btn');
        await read;
        await page.waitForSelector('#live-values-btn:not([disabled])');
      }
      assert.ok(await carriesAll(), "the sliders never showed the meter's values");
      assert.match(await page.textContent('#live-values-note'), note);
      assert.equal(await page.inputValue('#ph-slider'), '65');
      assert.equal(await page.inputValue('#salinity-slider'), '0.87');
      assert.equal(await page.inputValue('#ammonia-slider'), '50');
      // The displays follow as for a slider move.
      assert.equal((await page.textContent('#temp-value')).trim(), '231');
      assert.equal((await page.textContent('#salinity-value')).trim(), '0.87');
      fs.mkdirSync(SHOTS, { recursive: true });
      await page.screenshot({ path: path.join(SHOTS, 'live-values-' + language + '.png') });
      assert.deepEqual(page.pageErrors, []);
      await page.close();
    });
  }
});

test('diagnosis page without sources has no live button', async (t) => {
  const site = await openSite({ withMeter: false });
  t.after(() => site.close());
  const page = await site.open('zh');
  const answered = page.waitForResponse((response) => response.url().includes('/api/telemetry/sources'));
  await page.reload();
  assert.equal((await answered).status(), 200);
  await page.waitForSelector('#temp-slider');
  assert.equal(await page.$('#live-values-btn'), null);
  await page.close();
});
