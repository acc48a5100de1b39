// The topology canvas in Chromium with real pointer events: the bin's 55 px
// drop radius, leaving the canvas while dragging, the lower band's toggle, the
// cabinet's open/close/trip cycle, the grid button, the layout reset in a small
// canvas, the device pixel ratio, touch dragging without scrolling, and the
// direction of the flow dashes (from the model, and once from two frames' pixels).
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../helpers/server');
const { launchBrowser } = require('../helpers/browser');
const { openLab, canvasMouse, sceneState, canvasPixel } = require('./lab-browser');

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

// Where the line's card (device 1) must be released for its centre to lie `distance` px left of the bin's centre.
async function dragLineTowardsBin(page, distance) {
  const mouse = await canvasMouse(page);
  const { view, devices } = await sceneState(page);
  const line = devices.find((d) => d.id === 1);
  const grip = { x: 30, y: 20 };
  const bin = { x: view.w - 70, y: view.h - 70 };
  const target = { x: bin.x - distance - 65, y: bin.y - 48 };
  await mouse.drag(line.x + grip.x, line.y + grip.y, target.x + grip.x, target.y + grip.y);
  const moved = (await sceneState(page)).devices.find((d) => d.id === 1);
  return { mouse, bin, centre: { x: moved.x + 65, y: moved.y + 48 } };
}

for (const [distance, removed] of [
  [54, true],
  [56, false],
]) {
  test(`a card released with its centre ${distance} px from the bin ${removed ? 'is removed' : 'stays'}`, async () => {
    const page = await openLab(browser, server.origin);
    try {
      const { mouse, bin, centre } = await dragLineTowardsBin(page, distance);
      const measured = Math.hypot(centre.x - bin.x, centre.y - bin.y);
      assert.ok(Math.abs(measured - distance) < 1, `the card's centre lies ${measured.toFixed(2)} px from the bin`);
      assert.equal((await sceneState(page)).dragging, true);
      await mouse.up();
      const after = await sceneState(page);
      assert.equal(after.dragging, false);
      assert.equal(
        after.devices.some((d) => d.id === 1),
        !removed,
      );
      if (removed) {
        assert.equal(after.toast, '🗑 设备已拔除并回收');
        assert.equal(after.selected, null);
        assert.equal(await page.locator('#physicsPanel').isVisible(), false);
        assert.equal(
          await page.locator('#devicesGrid .device-card[data-id="1"]').count(),
          0,
          'the calculator was rebuilt',
        );
      } else {
        assert.equal(after.selected, 1);
      }
      assert.deepEqual(page.pageErrors, []);
    } finally {
      await page.close();
    }
  });
}

test('leaving the canvas while dragging drops the card where it is, or into the bin when over it', async () => {
  const page = await openLab(browser, server.origin);
  try {
    const mouse = await canvasMouse(page);
    await mouse.drag(300, 120, 330, 420);
    const held = (await sceneState(page)).devices.find((d) => d.id === 1);
    assert.deepEqual([held.x, held.y], [310, 400]);
    // Straight out over the control column: the canvas sees mouseleave and no further move.
    const column = await page.locator('.control-column').boundingBox();
    await page.mouse.move(column.x + 40, column.y + 300);
    let state = await sceneState(page);
    assert.equal(state.dragging, false);
    await page.mouse.up();
    state = await sceneState(page);
    assert.deepEqual([state.devices.at(-1).id, state.devices.at(-1).x, state.devices.at(-1).y], [1, 310, 400]);

    // The freezer over the bin, then out of the right edge.
    const { view } = state;
    const freezer = state.devices.find((d) => d.id === 2);
    await mouse.drag(freezer.x + 20, freezer.y + 20, view.w - 70 - 65 + 20, view.h - 70 - 48 + 20);
    await page.mouse.move((await page.locator('#sandboxCanvas').boundingBox()).x + view.w + 5, 300);
    state = await sceneState(page);
    assert.equal(
      state.devices.some((d) => d.id === 2),
      false,
      'dropped into the bin on leaving',
    );
    assert.equal(state.toast, '🗑 设备已拔除并回收');
    await page.mouse.up();
  } finally {
    await page.close();
  }
});

test("a press on a card's lower band toggles it without a drag; higher up it selects and brings it to the top", async () => {
  const page = await openLab(browser, server.origin);
  try {
    const mouse = await canvasMouse(page);
    // The freezer at (280, 250): its band starts 68 px down.
    await mouse.move(345, 250 + 70);
    await mouse.down();
    let state = await sceneState(page);
    assert.equal(state.dragging, false);
    assert.equal(state.devices.find((d) => d.id === 2).isOn, false);
    assert.equal(state.selected, 2);
    assert.deepEqual(
      state.devices.map((d) => d.id),
      [1, 2, 3, 4],
      'the order is kept',
    );
    await mouse.move(400, 420);
    await mouse.up();
    state = await sceneState(page);
    assert.deepEqual(
      state.devices.find((d) => d.id === 2),
      { id: 2, type: 'cold', x: 280, y: 250, isOn: false },
      'not moved',
    );
    assert.equal(await page.locator('#physicsPanel').isVisible(), true);
    assert.equal(await page.textContent('#lblDevPower'), '0 W');

    await mouse.click(345, 250 + 30);
    state = await sceneState(page);
    assert.equal(state.devices.find((d) => d.id === 2).isOn, false, 'the upper part does not toggle');
    assert.deepEqual(
      state.devices.map((d) => d.id),
      [1, 3, 4, 2],
      'brought to the top',
    );

    // A double-click toggles the first card in list order under the point.
    await mouse.dblclick(345, 250 + 30);
    state = await sceneState(page);
    assert.equal(state.devices.find((d) => d.id === 2).isOn, true);
    assert.equal(state.toast, '🥶 冷链速冻机 开关已切换');

    // A click on the empty canvas hides the physics panel.
    await mouse.click(700, 500);
    assert.equal((await sceneState(page)).selected, null);
    assert.equal(await page.locator('#physicsPanel').isVisible(), false);
  } finally {
    await page.close();
  }
});

test('the cabinet opens (orange OFF), closes, and trips at once when the load is too high (red OVERLOAD)', async () => {
  const page = await openLab(browser, server.origin);
  try {
    const mouse = await canvasMouse(page);
    const frame = () =>
      page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const outline = async () => {
      await frame();
      return canvasPixel(page, 44, 200);
    };
    assert.equal(await outline(), '#c8c8c8');

    await mouse.click(100, 200);
    let state = await sceneState(page);
    assert.equal(state.breaker, 'off');
    assert.equal(state.toast, '🔌 已主动关闸（非跳闸）');
    assert.equal(await outline(), '#f97316');
    assert.equal(await page.textContent('#statusBannerTitle'), '🔌 已主动关闸：电源已切断');
    assert.equal(await page.textContent('#lblNetLoad'), '主动关闸');
    assert.equal(await page.textContent('#btnResetBreaker'), '🔋 合闸送电');

    await mouse.click(100, 200);
    state = await sceneState(page);
    assert.equal(state.breaker, 'on');
    assert.equal(state.toast, '🔋 已合闸送电');
    assert.equal(await outline(), '#c8c8c8');
    assert.equal(await page.locator('#statusBanner').isVisible(), false);

    // Open, lower the threshold while the supply is cut (nothing flows, nothing trips), close: it trips at once.
    await mouse.click(100, 200);
    await page.locator('#slideCurrentLimit').fill('15');
    assert.equal((await sceneState(page)).breaker, 'off');
    await mouse.click(100, 200);
    state = await sceneState(page);
    assert.equal(state.breaker, 'tripped');
    assert.equal(state.toast, '⚡ 负荷仍过载，合闸后再次跳闸，请先关小设备');
    assert.equal(await outline(), '#ef4444');
    assert.equal(await page.textContent('#statusBannerTitle'), '⚠️ 过载跳闸：断路器已自动切断');
    const label = await page.evaluate(() => PowerLab.scene.STATUS_TEXTS[PowerLab.page.plant.breakerState]);
    assert.equal(label, '⚠️ OVERLOAD');

    // The button closes it once the threshold allows.
    await page.locator('#slideCurrentLimit').fill('40');
    await page.click('#btnResetBreaker');
    state = await sceneState(page);
    assert.equal(state.breaker, 'on');
    assert.equal(state.toast, '🔋 跳闸已复位，重新合闸送电');
  } finally {
    await page.close();
  }
});

test('the grid button: 微调网格 at load, then 45 px, hidden, 30 px', async () => {
  const page = await openLab(browser, server.origin);
  try {
    const button = page.locator('#btnToggleGrid');
    const read = async () => [
      await button.textContent(),
      await button.evaluate((b) => b.classList.contains('active')),
      await page.evaluate(() => [PowerLab.page.view.showGrid, PowerLab.page.view.gridStep]),
      await page.textContent('#toastBox'),
    ];
    assert.deepEqual((await read()).slice(0, 3), ['▦ 微调网格', true, [true, 30]]);
    await button.click();
    assert.deepEqual(await read(), ['▦ 网格 45px', true, [true, 45], '网格间距：45px']);
    await button.click();
    assert.deepEqual((await read()).slice(0, 2), ['▦ 网格关闭', false]);
    assert.equal((await read())[3], '教学网格已关闭');
    assert.equal((await read())[2][0], false);
    await button.click();
    assert.deepEqual(await read(), ['▦ 网格 30px', true, [true, 30], '网格间距：30px']);
  } finally {
    await page.close();
  }
});

test('the layout reset keeps every card at least 20 px inside a small canvas', async () => {
  const page = await openLab(browser, server.origin, { width: 640, height: 480 });
  try {
    for (let i = 0; i < 8; i++) await page.evaluate(() => spawn('line'));
    await page.click('#btnToggleGrid');
    await page.click('#btnResetViewport');
    const state = await sceneState(page);
    assert.ok(
      state.view.w < 620 + 150 && state.view.h < 320 + 116,
      `a canvas smaller than the slots (${state.view.w}x${state.view.h})`,
    );
    const slots = [
      [280, 100],
      [280, 250],
      [450, 170],
      [450, 320],
      [620, 200],
    ];
    state.devices.forEach((d, i) => {
      const [sx, sy] = slots[i % 5];
      const round = Math.floor(i / 5);
      assert.equal(d.x, Math.min(sx + 40 * round, state.view.w - 150), `card ${i} x`);
      assert.equal(d.y, Math.min(sy + 30 * round, state.view.h - 116), `card ${i} y`);
      assert.ok(d.x + 130 <= state.view.w - 20 && d.y + 96 <= state.view.h - 20, `card ${i} lies inside`);
    });
    assert.equal(state.toast, '◎ 视口已复位');
    assert.equal(await page.textContent('#btnToggleGrid'), '▦ 网格 30px');
  } finally {
    await page.close();
  }
});

test('the backing store follows the device pixel ratio; drawing stays in CSS pixels', async () => {
  const page = await openLab(browser, server.origin);
  try {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setDeviceMetricsOverride', {
      width: 1280,
      height: 800,
      deviceScaleFactor: 2,
      mobile: false,
    });
    // A new ratio alone fires no resize: the layout reset re-measures.
    await page.click('#btnResetViewport');
    await page.waitForFunction(() => {
      const canvas = document.getElementById('sandboxCanvas');
      const view = PowerLab.page.view;
      return canvas.width === Math.round(view.viewW * 2) && canvas.height === Math.round(view.viewH * 2);
    });
    const size = await page.evaluate(() => {
      const canvas = document.getElementById('sandboxCanvas');
      const container = document.getElementById('canvasContainer');
      return {
        css: [canvas.style.width, canvas.style.height],
        client: [container.clientWidth, container.clientHeight],
      };
    });
    assert.deepEqual(size.css, [size.client[0] + 'px', size.client[1] + 'px']);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.equal(await canvasPixel(page, 44, 200), '#c8c8c8', 'the cabinet sits at the same CSS place');
    await cdp.detach();
  } finally {
    await page.close();
  }
});

test('a touch drag on the phone moves a card and does not scroll the page', async () => {
  const page = await openLab(browser, server.origin, { width: 390, height: 844 });
  try {
    await page.evaluate(() => {
      resetViewport();
    });
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
    const box = await page.locator('#sandboxCanvas').boundingBox();
    const start = (await sceneState(page)).devices[0];
    const point = (x, y) => [{ x: box.x + x, y: box.y + y }];
    const scrollBefore = await page.evaluate(() => window.scrollY);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point(start.x + 20, start.y + 20) });
    for (let i = 1; i <= 5; i++) {
      await cdp.send('Input.dispatchTouchEvent', {
        type: 'touchMove',
        touchPoints: point(start.x + 20 - 6 * i, start.y + 20 - 4 * i),
      });
    }
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    const moved = (await sceneState(page)).devices.find((d) => d.id === start.id);
    assert.deepEqual([moved.x, moved.y], [start.x - 30, start.y - 20]);
    assert.equal(await page.evaluate(() => window.scrollY), scrollBefore, 'the page did not scroll');
    await cdp.detach();
  } finally {
    await page.close();
  }
});

test('flow direction by kind, from the model: loads and charging away from the breaker, PV and discharge towards it', async () => {
  const page = await openLab(browser, server.origin);
  try {
    const cases = [
      { hour: 12, type: 'line', towardsBreaker: false },
      { hour: 12, type: 'cold', towardsBreaker: false },
      { hour: 12, type: 'solar', towardsBreaker: true },
      { hour: 12, type: 'bess', towardsBreaker: true }, // discharging at the peak
      { hour: 20, type: 'bess', towardsBreaker: true }, // and at the sharp peak
      { hour: 3, type: 'bess', towardsBreaker: false }, // charging in the valley
    ];
    for (const c of cases) {
      const step = await page.evaluate(async ({ hour, type }) => {
        const { plant, controls, scene, refresh } = PowerLab.page;
        controls.applyClock(hour);
        refresh();
        const device = plant.devices.find((d) => d.type === type);
        const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
        await frame();
        const first = scene.flowDashOffset(device);
        await frame();
        return {
          delta: scene.flowDashOffset(device) - first,
          speed: PowerLab.scene.flowSpeed(device),
          live: device.isLive,
        };
      }, c);
      assert.ok(step.live, `${c.type} at ${c.hour} h is live`);
      // A growing dash offset moves the dashes back along the feeder, which starts at the breaker.
      assert.equal(step.delta > 0, c.towardsBreaker, `${c.type} at ${c.hour} h`);
      assert.ok(Math.abs(Math.abs(step.delta) - 1.15 * step.speed) < 1e-9, `${c.type}: 1.15 x speed px a frame`);
    }
    // At 10:00 the storage stands by: no flow on its feeder.
    assert.equal(
      await page.evaluate(() => {
        PowerLab.page.controls.applyClock(10);
        PowerLab.page.refresh();
        return PowerLab.page.plant.devices[3].isLive;
      }),
      false,
    );
  } finally {
    await page.close();
  }
});

test("flow direction from two frames' pixels: a PV feeder's dashes climb towards the busbar", async () => {
  const page = await openLab(browser, server.origin);
  try {
    // PV alone on its own column, 160 px below the busbar, small enough that a frame moves its dashes 4.2 px.
    const column = await page.evaluate(() => {
      const { plant, view, refresh } = PowerLab.page;
      view.showGrid = false;
      const pv = plant.devices[2];
      pv.x = 620;
      pv.y = 300;
      pv.fixedGenPower = 400;
      refresh();
      return { x: pv.x + 65, top: 150, bottom: 290, speed: PowerLab.scene.flowSpeed(pv) };
    });
    // Two finished frames in a row. On a loaded machine the compositor can hand
    // back the same pixels for both reads; such a pair measures nothing, so take
    // another (a canvas whose dashes really stand still fails all of them).
    const samePixels = ([a, b]) => a.profile.every((value, row) => value === b.profile[row]);
    const twoFrames = () =>
      page.evaluate(
        ({ x, top, bottom }) =>
          new Promise((resolve) => {
            const canvas = document.getElementById('sandboxCanvas');
            const ctx = canvas.getContext('2d');
            const shots = [];
            // Runs after the page's own frame callback, so each read shows a finished frame.
            const read = () => {
              // One sample per CSS pixel row, whatever the device pixel ratio.
              const ratio = canvas.width / PowerLab.page.view.viewW;
              const profile = [];
              for (let row = 0; row < bottom - top; row++) {
                const pixels = ctx.getImageData(
                  Math.round((x + 2) * ratio),
                  Math.round((top + row) * ratio),
                  Math.round(5 * ratio),
                  1,
                ).data;
                // The canvas is transparent around the wire: a glow's strength is its alpha, not its colour.
                let sum = 0;
                for (let i = 0; i < pixels.length; i += 4) sum += pixels[i + 3];
                profile.push(sum);
              }
              shots.push({ offset: PowerLab.page.view.particleOffset, profile, ratio });
              if (shots.length === 2) resolve(shots);
              else requestAnimationFrame(read);
            };
            requestAnimationFrame(read);
          }),
        column,
      );
    let frames = await twoFrames();
    for (let retry = 0; retry < 3 && samePixels(frames); retry++) frames = await twoFrames();
    const [a, b] = frames;
    assert.ok(Math.abs(a.offset - b.offset - 1.15) < 1e-9, 'two consecutive frames');
    // The shift (in rows) that best lays the second frame's profile onto the first.
    let best = { shift: 0, cost: Infinity };
    for (let shift = -9; shift <= 9; shift++) {
      let cost = 0;
      for (let row = 10; row < a.profile.length - 10; row++) cost += Math.abs(a.profile[row] - b.profile[row - shift]);
      if (cost < best.cost) best = { shift, cost };
    }
    const expected = 1.15 * column.speed;
    // b[row - shift] = a[row]: a positive shift is a pattern that moved up, from the card towards the busbar.
    const spread = (profile) => Math.max(...profile) - Math.min(...profile);
    assert.ok(spread(a.profile) > 40 && spread(b.profile) > 40, "the sampled strip shows the dashes' glow");
    assert.ok(
      best.shift > 0,
      `the dashes moved up ${best.shift} px (profile spreads ${spread(a.profile)}, ${spread(b.profile)}; ` +
        `offsets ${a.offset}, ${b.offset}; pixel ratio ${a.ratio}; cost ${best.cost})`,
    );
    assert.ok(Math.abs(best.shift - expected) <= 1, `by about ${expected.toFixed(1)} px (measured ${best.shift})`);
  } finally {
    await page.close();
  }
});
