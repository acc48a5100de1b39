// Opening the sandbox page in Chromium from the real server, and moving the
// mouse in the canvas's own coordinates (CSS pixels from its top-left corner).
'use strict';

const { openPage } = require('../helpers/browser');

const LAB_PATH = '/pages/kavel_power_lab.html';

// The page after start-up (frame loop running, formulas typeset), with
// automatic goal-board corrections held off unless `corrections` is true. The
// sandbox remembers its plant between visits; unless `remembered` is true each
// page starts from the default scene, whatever an earlier page of the same
// browser left.
async function openLab(
  browser,
  origin,
  { width = 1280, height = 800, query = '', corrections = false, remembered = false } = {},
) {
  const page = await openPage(browser, null, { width, height });
  if (!remembered) await page.addInitScript(() => localStorage.removeItem('kavel_power_lab_state'));
  await page.goto(origin + LAB_PATH + query);
  await page.waitForFunction(
    () => window.PowerLab.page.view.vizInitialised && document.querySelector('#katexFormulaZone .katex'),
  );
  if (!corrections)
    await page.evaluate(() => {
      window.PowerLab.page.goals.cooldownUntil = Date.now() + 1e9;
    });
  return page;
}

async function canvasOrigin(page) {
  return page.evaluate(() => {
    const rect = document.getElementById('sandboxCanvas').getBoundingClientRect();
    return { x: rect.left, y: rect.top };
  });
}

// A mouse that takes canvas coordinates.
async function canvasMouse(page) {
  const origin = await canvasOrigin(page);
  const at = (x, y) => [origin.x + x, origin.y + y];
  return {
    move: (x, y) => page.mouse.move(...at(x, y)),
    down: () => page.mouse.down(),
    up: () => page.mouse.up(),
    click: (x, y) => page.mouse.click(...at(x, y)),
    dblclick: (x, y) => page.mouse.dblclick(...at(x, y)),
    // Press on (x, y) and move to (toX, toY) in a few steps, leaving the button down.
    async drag(x, y, toX, toY, steps = 5) {
      await page.mouse.move(...at(x, y));
      await page.mouse.down();
      await page.mouse.move(...at(toX, toY), { steps });
    },
  };
}

// The model's state that the canvas tests look at.
function sceneState(page) {
  return page.evaluate(() => {
    const { plant, view } = window.PowerLab.page;
    return {
      view: { w: view.viewW, h: view.viewH },
      breaker: plant.breakerState,
      dragging: view.isDragging,
      selected: plant.selectedDevice && plant.selectedDevice.id,
      devices: plant.devices.map((d) => ({ id: d.id, type: d.type, x: d.x, y: d.y, isOn: d.isOn })),
      toast: document.getElementById('toastBox').textContent,
    };
  });
}

// The colour of one canvas pixel (CSS coordinates) as "#rrggbb".
function canvasPixel(page, x, y) {
  return page.evaluate(
    ([px, py]) => {
      const canvas = document.getElementById('sandboxCanvas');
      const ratio = canvas.width / window.PowerLab.page.view.viewW;
      const [r, g, b] = canvas.getContext('2d').getImageData(Math.round(px * ratio), Math.round(py * ratio), 1, 1).data;
      return '#' + [r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('');
    },
    [x, y],
  );
}

module.exports = { openLab, canvasMouse, sceneState, canvasPixel, LAB_PATH };
