// The SCADA wall's live mode in Chromium against the real quorvex-server
// polling the meter simulator: the source picker, the cards following the
// meter as its values change, the footer and device panel naming the source,
// the trend from stored history, the greyed cards and "Communication lost"
// while the meter stalls and the recovery after; and the "Simulated data"
// badge of a server without sources, in both languages.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../helpers/server.js');
const { launchBrowser, recordDialogsAndErrors } = require('../helpers/browser.js');
const { routeProductionOriginTo, startTabsInAppMode } = require('../helpers/routing.js');
const { registerAccount } = require('../helpers/accounts.js');
const { startRoomMeter } = require('../helpers/meter-simulator.js');
const { screenshot, WALL, EN_WALL } = require('./support.js');

async function openSite({ withMeter }) {
  let meter = null;
  let args = [];
  if (withMeter) ({ meter, serverArgs: args } = await startRoomMeter('factory'));
  const server = await startServer({ trialMembership: true, args });
  const browser = await launchBrowser();
  await startTabsInAppMode(browser);
  await routeProductionOriginTo(browser, server, 'ai_proxy.js');
  let accounts = 0;
  return {
    meter,
    async newWall({ english = false } = {}) {
      accounts += 1;
      const user = await registerAccount(server.origin, { email: `live-${process.pid}-${accounts}@plant.example` });
      const page = await browser.newPage();
      await page.setViewportSize({ width: 1280, height: 900 });
      recordDialogsAndErrors(page);
      await page.goto(server.origin + '/pages/app.html');
      await page.evaluate((record) => {
        localStorage.clear();
        localStorage.setItem('kavel_auth_token', record.token);
        localStorage.setItem('kavel_auth_user', JSON.stringify(record));
      }, user);
      await page.goto(server.origin + (english ? EN_WALL : WALL) + '?from=app');
      await page.waitForFunction(() => window.waterMonitorInstance);
      return page;
    },
    async close() {
      await browser.close();
      await server.stop();
      if (meter) await meter.stop();
    },
  };
}

const cardValue = (page, id) => page.textContent('#' + id + '-value');

test('SCADA wall, live mode', async (t) => {
  const site = await openSite({ withMeter: true });
  t.after(() => site.close());

  await t.test('the wall reads the meter and follows its changes', async () => {
    const page = await site.newWall();
    await page.waitForFunction(() => document.getElementById('temp-value').textContent === '220.0');
    assert.equal(await page.inputValue('#live-source'), 'room-1');
    assert.equal(await cardValue(page, 'ammonia'), '50.00');
    assert.equal(await cardValue(page, 'salinity'), '0.95');
    assert.equal(await page.$('.scada-sim-badge'), null);
    assert.match(await page.textContent('#data-source'), /^数据来源: 1号配电室 \/ Modbus TCP 遥测 \| 采样周期: 每1秒$/);
    assert.match(await page.textContent('.device-panel'), /1号配电室 在线/);
    assert.equal(await page.getAttribute('.scene-link.active', 'data-scene'), 'factory');
    // The trend starts from the stored samples, not from the simulator.
    const trend = await page.evaluate(() => window.waterMonitorInstance.historyData.temperature);
    assert.ok(trend.length >= 1 && trend.every((v) => v === 220), JSON.stringify(trend));
    // A history shorter than the chart is drawn as it is: a line from its
    // first sample on, labelled by its sample times, and empty before.
    const drawn = await page.waitForFunction(() => {
      const monitor = window.waterMonitorInstance;
      const shown = monitor.charts.trend.data;
      const stored = monitor.historyData.timestamps.slice(-24);
      const line = shown.datasets[0].data;
      const ready = shown.labels.slice(24 - stored.length).join() === stored.join();
      return ready && { labels: shown.labels, line, stored: stored.length };
    });
    const { labels, line, stored } = await drawn.jsonValue();
    if (stored < 24) {
      assert.equal(line.filter((v) => v !== null).length, stored, JSON.stringify(line));
      assert.deepEqual(
        labels.map((label) => label !== ''),
        line.map((v) => v !== null),
        JSON.stringify(labels),
      );
    }

    await site.meter.command('set voltage 245');
    await page.waitForFunction(() => document.getElementById('temp-value').textContent === '245.0');
    // The alarm rules see the live value: 245 V is outside 198-242 V.
    await page.waitForFunction(() =>
      [...document.querySelectorAll('#alert-list .alert-message')].some((e) => e.textContent.includes('245')),
    );
    assert.ok(await page.$eval('#temp-card', (card) => card.classList.contains('critical')));
    await screenshot(page, 'wall-live-1280');
    assert.deepEqual(page.pageErrors, []);
    await site.meter.command('set voltage 220');
    await page.close();
  });

  await t.test('a stalled meter greys the cards and raises "Communication lost"; it recovers by itself', async () => {
    const page = await site.newWall();
    await page.waitForFunction(() => document.getElementById('temp-value').textContent === '220.0');
    const heightOf = () => page.evaluate(() => document.getElementById('temp-card').getBoundingClientRect().height);
    const liveHeight = await heightOf();
    await site.meter.command('stall');
    await page.waitForSelector('#temp-card.is-stale', { timeout: 20000 });
    assert.match(await page.textContent('#temp-card .stale-note'), /^数据已过期 · \d+ 秒前$/);
    assert.equal(await heightOf(), liveHeight, 'the note takes no room: the card and what is under it hold still');
    await page.waitForFunction(() =>
      [...document.querySelectorAll('#alert-list .alert-message')].some((e) =>
        e.textContent.startsWith('通信中断: 1号配电室'),
      ),
    );
    assert.match(await page.textContent('.telemetry-indicator'), /通信中断|数据已过期/);
    await screenshot(page, 'wall-live-lost-1280');

    await site.meter.command('behave');
    await page.waitForSelector('#temp-card:not(.is-stale)', { timeout: 30000 });
    await page.waitForFunction(
      () =>
        ![...document.querySelectorAll('#alert-list .alert-message')].some((e) => e.textContent.startsWith('通信中断')),
    );
    assert.match(await page.textContent('.telemetry-indicator'), /遥测数据正常/);
    await page.click('.device-registry-btn');
    await page.waitForSelector('#alert-modal.active .live-registry');
    const registry = await page.textContent('#alert-modal-body');
    assert.match(registry, /1号配电室 \(room-1\) · Modbus TCP · 在线/);
    assert.match(registry, /timeout: no answer within 300 ms/);
    assert.match(registry, /recovered/);
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  });

  await t.test('the English wall names the source in English', async () => {
    const page = await site.newWall({ english: true });
    await page.waitForFunction(() => document.getElementById('temp-value').textContent === '220.0');
    assert.match(
      await page.textContent('#data-source'),
      /^Data source: 1号配电室 \/ Modbus TCP telemetry \| Sampling: every 1 s$/,
    );
    assert.match(await page.textContent('.device-panel'), /1号配电室 Online/);
    await screenshot(page, 'wall-live-en-1280');
    await page.close();
  });
});

test('SCADA wall without sources: the simulator runs and says so', async (t) => {
  const site = await openSite({ withMeter: false });
  t.after(() => site.close());
  for (const [english, badge] of [
    [false, '模拟数据'],
    [true, 'Simulated data'],
  ]) {
    const page = await site.newWall({ english });
    await page.waitForSelector('.scada-sim-badge');
    assert.equal(await page.textContent('.scada-sim-badge'), badge);
    assert.equal(await page.$('#live-source'), null);
    await page.waitForFunction(() => /^\d+\.\d+$/.test(document.getElementById('temp-value').textContent));
    await screenshot(page, english ? 'wall-simulated-en-1280' : 'wall-simulated-1280');
    await page.close();
  }
});
