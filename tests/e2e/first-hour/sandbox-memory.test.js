// The sandbox remembers its plant in Chromium against the real server: a
// device switched off and the clock moved come back after the page is left and
// opened again; a record of another version is set aside for the default
// scene; "restore the default scene" asks first and then starts afresh.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../helpers/server.js');
const { launchBrowser, saveScreenshot } = require('../helpers/browser.js');
const { openLab } = require('../sandbox/lab-browser.js');

function plant(page) {
  return page.evaluate(() => ({
    devices: window.PowerLab.page.plant.devices.map((device) => [device.type, device.isOn]),
    clock: document.getElementById('lblSimulationTime').textContent,
  }));
}

const DEFAULT_PLANT = {
  devices: [
    ['line', true],
    ['cold', true],
    ['solar', true],
    ['bess', true],
  ],
  clock: '12:00',
};

test('the sandbox remembers its plant', async (t) => {
  const server = await startServer();
  t.after(() => server.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());

  let page = await openLab(browser, server.origin, { remembered: true });
  assert.deepEqual(await plant(page), DEFAULT_PLANT);

  await t.test('a device switched off and the clock moved come back on the next visit', async () => {
    await page.click('#btnSelectedToggle'); // the selected device is the first one
    await page.evaluate(() => {
      const slider = document.getElementById('slideTimeAxis');
      slider.value = '19';
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    });
    const changed = await plant(page);
    assert.deepEqual(changed, {
      devices: [
        ['line', false],
        ['cold', true],
        ['solar', true],
        ['bess', true],
      ],
      clock: '19:00',
    });
    await page.close();

    page = await openLab(browser, server.origin, { remembered: true });
    assert.deepEqual(await plant(page), changed);
    await saveScreenshot(page, 'first-hour-10-sandbox-restored');
  });

  await t.test('restoring the default scene asks first; refused, nothing changes', async () => {
    const asked = [];
    page.on('dialog', (dialog) => {
      asked.push(dialog.message());
      if (asked.length === 1) dialog.dismiss();
      else dialog.accept();
    });
    const before = await plant(page);
    await page.click('#btnResetScene');
    assert.deepEqual(await plant(page), before);
    await page.click('#btnResetScene');
    assert.deepEqual(await plant(page), DEFAULT_PLANT);
    assert.deepEqual(asked, ['恢复默认场景？当前的设备和设置将被清除。', '恢复默认场景？当前的设备和设置将被清除。']);
    await page.close();
    page = await openLab(browser, server.origin, { remembered: true });
    assert.deepEqual(await plant(page), DEFAULT_PLANT);
  });

  await t.test('a record of another version is set aside: the default scene shows', async () => {
    await page.evaluate(() =>
      localStorage.setItem(
        'kavel_power_lab_state',
        JSON.stringify({ version: 99, hour: 3, devices: [{ type: 'solar', x: 10, y: 10 }] }),
      ),
    );
    await page.close();
    page = await openLab(browser, server.origin, { remembered: true });
    assert.deepEqual(await plant(page), DEFAULT_PLANT);
    assert.deepEqual(page.pageErrors, []);
  });
});
