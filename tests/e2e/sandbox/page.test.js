// The sandbox page in Chromium: both views at 1280x800 (fills the window, no
// scrolling) and 390x844 (scrolls, canvas stacked above the column), saved as
// screenshots; the back link in app mode only; typing in the calculator with
// the caret kept through rebuilds; the formula panel without its typesetter.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../helpers/server');
const { launchBrowser, openPage, saveScreenshot } = require('../helpers/browser');
const { openLab, LAB_PATH } = require('./lab-browser');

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

function measure() {
  const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
  const tabs = Array.from(document.querySelectorAll('.mode-tab'), (tab) => tab.getBoundingClientRect().toJSON());
  return {
    viewport: { width: innerWidth, height: innerHeight },
    scroll: { width: document.scrollingElement.scrollWidth, height: document.scrollingElement.scrollHeight },
    canvas: box('canvasContainer'),
    column: document.querySelector('.control-column').getBoundingClientRect().toJSON(),
    tabs,
    subtitleShown: getComputedStyle(document.querySelector('.lab-subtitle')).display !== 'none',
    headingSize: getComputedStyle(document.querySelector('.lab-header h1')).fontSize,
  };
}

const LAYOUTS = [
  {
    width: 1280,
    height: 800,
    check(m) {
      assert.deepEqual(m.scroll, m.viewport, 'the page fills the window and does not scroll');
      assert.ok(m.column.left > m.canvas.right, 'the column stands beside the canvas');
      assert.ok(m.column.width >= 260 && m.column.width <= 340, `column ${m.column.width} px wide`);
      assert.ok(
        m.canvas.bottom <= m.viewport.height && m.canvas.height > 500,
        'the canvas takes the rest of the height',
      );
      assert.equal(m.subtitleShown, false);
      assert.equal(m.tabs[0].top, m.tabs[1].top, 'tabs side by side');
    },
  },
  {
    width: 390,
    height: 844,
    check(m) {
      assert.equal(m.scroll.width, m.viewport.width, 'no horizontal scrolling');
      assert.ok(m.scroll.height > m.viewport.height, 'the page scrolls');
      assert.ok(m.column.top >= m.canvas.bottom, 'the canvas stacks above the column');
      const expected = Math.min(300, Math.max(220, 0.32 * m.viewport.height));
      assert.ok(Math.abs(m.canvas.height - expected) < 1.5, `canvas ${m.canvas.height} px high, not ${expected}`);
      assert.ok(m.tabs[1].top > m.tabs[0].bottom - 1, 'tabs stacked');
      assert.equal(m.headingSize, '18px');
    },
  },
];

for (const layout of LAYOUTS) {
  test(`both views at ${layout.width}x${layout.height}: layout, screenshots, no errors`, async () => {
    const page = await openLab(browser, server.origin, {
      width: layout.width,
      height: layout.height,
      query: '?from=app',
    });
    try {
      await page.evaluate(() => document.fonts.ready);
      layout.check(await page.evaluate(measure));
      assert.equal(await page.textContent('#lblTotalCost'), '￥ 43.97');
      await saveScreenshot(page, `sandbox-viz-${layout.width}x${layout.height}`);
      if (layout.width < 500)
        await page.screenshot({
          path: require('node:path').join(
            require('../helpers/browser').RESULTS,
            `sandbox-viz-${layout.width}x${layout.height}-full.png`,
          ),
          fullPage: true,
        });

      await page.click('#tabCalc');
      assert.equal(await page.locator('#modeViz').isVisible(), false);
      assert.equal(await page.locator('#devicesGrid .device-card').count(), 4);
      const cards = await page
        .locator('#devicesGrid .device-card')
        .evaluateAll((all) => all.map((c) => c.getBoundingClientRect().toJSON()));
      for (const card of cards)
        assert.ok(card.right <= layout.width && card.width >= 280 - 1, 'cards fit, at least 280 px wide');
      await saveScreenshot(page, `sandbox-calc-${layout.width}x${layout.height}`);

      await page.click('#tabViz');
      assert.equal(await page.locator('#modeViz').isVisible(), true);
      assert.deepEqual(page.pageErrors, []);
    } finally {
      await page.close();
    }
  });
}

test('the back link shows in app mode and leads to the launcher; a plain visit keeps it hidden', async () => {
  const plain = await openLab(browser, server.origin);
  try {
    assert.equal(await plain.locator('#backLink').isVisible(), false);
    assert.equal(
      await plain
        .evaluate(() => [
          document.documentElement.classList.contains('in-quorvex-app'),
          sessionStorage.getItem('kavel_app_tool'),
        ])
        .then(JSON.stringify),
      '[false,null]',
    );
    assert.equal(await plain.title(), '澄岳科技 - 配电沙盒');
  } finally {
    await plain.close();
  }
  const app = await openLab(browser, server.origin, { query: '?from=app' });
  try {
    const link = app.locator('#backLink');
    assert.equal(await link.isVisible(), true);
    assert.equal(await link.textContent(), '← 返回');
    assert.equal(await link.getAttribute('title'), '返回 Quorvex 功能入口');
    assert.equal(await app.evaluate(() => sessionStorage.getItem('kavel_app_tool')), '1');
    const heading = await app.locator('.lab-header h1').boundingBox();
    const linkBox = await link.boundingBox();
    assert.ok(linkBox.x + linkBox.width <= heading.x + 88, 'the heading clears the link');
    await Promise.all([app.waitForURL(server.origin + '/pages/app.html?from=app'), link.click()]);
    // The tab stays in app mode: the sandbox opened again without the query still shows the link.
    await app.goto(server.origin + LAB_PATH, { waitUntil: 'load' });
    assert.equal(await app.locator('#backLink').isVisible(), true);
  } finally {
    await app.close();
  }
});

test('typing in the calculator keeps every keystroke and the caret through rebuilds', async () => {
  const page = await openLab(browser, server.origin);
  try {
    await page.click('#tabCalc');
    const name = page.locator('#devicesGrid .device-card[data-id="1"] .device-name');
    await name.click();
    await page.keyboard.press('End');
    await page.keyboard.type(' A');
    // Something else rebuilds the cards in the middle of the typing (as a correction or a toggle does).
    await page.evaluate(() => PowerLab.page.refresh({ rebuildCalc: true }));
    await page.keyboard.type('B');
    assert.equal(await page.evaluate(() => PowerLab.page.plant.devices[0].name), '🏭 车间流水线 AB');
    const focused = await page.evaluate(() => {
      const el = document.activeElement;
      return {
        cls: el.className,
        card: el.closest('.device-card').dataset.id,
        caret: el.selectionStart,
        length: el.value.length,
      };
    });
    assert.deepEqual(focused, {
      cls: 'calc-input device-name',
      card: '1',
      caret: focused.length,
      length: focused.length,
    });

    const hours = page.locator('#devicesGrid .device-card[data-id="2"] .val-hours');
    await hours.fill('');
    await page.keyboard.type('1');
    await page.evaluate(() => PowerLab.page.refresh({ rebuildCalc: true }));
    await page.keyboard.type('2');
    assert.equal(
      await page.evaluate(() => PowerLab.page.plant.devices[1].hours),
      12,
      'the second digit lands after the first',
    );
    assert.equal(await page.locator('#devicesGrid .device-card[data-id="2"] .single-kwh').textContent(), '24.2 度');

    const power = page.locator('#devicesGrid .device-card[data-id="1"] .val-power');
    await power.fill('');
    await page.keyboard.type('1.5');
    assert.equal(await power.inputValue(), '1.5');
    assert.equal(await page.evaluate(() => PowerLab.page.plant.devices[0].resistance), 32);
    assert.equal(await page.locator('#devicesGrid .device-card[data-id="1"] .single-kwh').textContent(), '36.3 度');
    assert.deepEqual(page.pageErrors, []);
  } finally {
    await page.close();
  }
});

test('without its typesetter the formula panel says it is loading and everything else works', async () => {
  const page = await openPage(browser, null, { width: 1280, height: 800 });
  try {
    // The typesetter's script runs but its global never arrives, as on a network that never delivers it.
    await page.addInitScript(() =>
      Object.defineProperty(window, 'katex', {
        get() {
          return undefined;
        },
        set() {},
        configurable: true,
      }),
    );
    // From the default scene, not the plant an earlier test of this browser left.
    await page.addInitScript(() => localStorage.removeItem('kavel_power_lab_state'));
    await page.goto(server.origin + LAB_PATH, { waitUntil: 'load' });
    await page.waitForFunction(() => window.PowerLab && window.PowerLab.page.view.vizInitialised);
    assert.equal(await page.textContent('#katexFormulaZone'), '系统潮流与支路计算 · 随选中设备实时更新公式引擎加载中…');
    // It keeps looking every 80 ms.
    const timer = await page.evaluate(() => PowerLab.page.formulas.typesetterTimer);
    await page.waitForFunction((first) => PowerLab.page.formulas.typesetterTimer !== first, timer);
    assert.equal(await page.textContent('#lblTotalCost'), '￥ 43.97');
    await page.evaluate(() => {
      PowerLab.page.plant.selectedDevice = null;
      PowerLab.page.formulas.renderPhysicsFormula();
    });
    assert.equal(
      await page.textContent('#katexFormulaZone'),
      '系统潮流与支路计算 · 随选中设备实时更新选中画布中的设备，查看其在整网中的功率与电流角色',
    );
  } finally {
    await page.close();
  }
});

test("the formula panel follows the selected device's kind and notes when it is off", async () => {
  const page = await openLab(browser, server.origin);
  try {
    const zone = () =>
      page.evaluate(() => ({
        tags: Array.from(document.querySelectorAll('#katexFormulaZone .formula-tag'), (t) => t.textContent),
        tex: Array.from(
          document.querySelectorAll('#katexFormulaZone annotation[encoding="application/x-tex"]'),
          (a) => a.textContent,
        ),
        note: (document.querySelector('#katexFormulaZone .formula-note') || {}).textContent || null,
      }));
    let z = await zone();
    assert.deepEqual(z.tags, ['产业负载支路电流', '支路有功功率', '全网净负荷']);
    assert.match(z.tex[0], /\\frac\{220\}\{36\} = 6\.11/);
    assert.match(z.tex[1], /= 1344\.4/);
    assert.match(z.tex[2], /P_\{net\} = 661/);
    assert.equal(z.note, null);

    await page.evaluate(() => {
      const { plant, controls } = PowerLab.page;
      plant.selectedDevice = plant.devices[2];
      controls.showSelectedPanel();
    });
    z = await zone();
    assert.deepEqual(z.tags, ['光照出力曲线', '支路倒灌电流', '全网净负荷']);
    assert.match(z.tex[2], /= 3361 - 2700 = 661/);
    assert.equal(await page.textContent('#lblGenTitle'), '峰值发电功率 (W)');
    assert.equal(await page.locator('#resistContainer').isVisible(), false);

    await page.evaluate(() => {
      const { plant, controls } = PowerLab.page;
      plant.selectedDevice = plant.devices[3];
      controls.showSelectedPanel();
      controls.toggleSelected();
    });
    z = await zone();
    assert.deepEqual(z.tags, ['时段策略', '有符号功率', '全网净负荷']);
    assert.match(z.tex[1], /P_\{BESS\} = 0/);
    assert.equal(z.note, '储能未接入，上式为合闸后的策略点。');
    assert.equal(await page.textContent('#lblGenTitle'), '充放电功率 (W)');

    // A 5 Ω load from the calculator stays in the model and the label while the slider rests at 10.
    await page.evaluate(() => {
      const { plant, controls } = PowerLab.page;
      plant.selectedDevice = plant.devices[0];
      plant.devices[0].resistance = 5;
      controls.showSelectedPanel();
    });
    assert.equal(await page.textContent('#lblResistVal'), '5 Ω');
    assert.equal(await page.locator('#slideResist').inputValue(), '10');
    await page.locator('#slideHours').fill('12');
    assert.deepEqual(
      await page.evaluate(() => [PowerLab.page.plant.devices[0].hours, PowerLab.page.plant.devices[0].resistance]),
      [12, 10],
    );
  } finally {
    await page.close();
  }
});
