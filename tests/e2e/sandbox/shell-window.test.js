// The sandbox in the real shell window (WebKitGTK through WebKitWebDriver):
// the launcher's "配电沙盒" card opens it in app mode, the canvas animates
// (two screenshots of it differ while the model stands still), and the back
// link returns to the launcher.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { openShell, START_URL } = require('../helpers/webkit');

const LAB_URL = 'quorvex://localhost/pages/kavel_power_lab.html?from=app';
const LAUNCHER_AGAIN = 'quorvex://localhost/pages/app.html?from=app';

let shell;

before(async () => {
  shell = await openShell();
});

after(async () => {
  if (shell) await shell.close();
});

// The canvas area's pixels within a web-view screenshot.
function crop(shot, box) {
  const rows = [];
  for (let y = Math.ceil(box.top); y < Math.floor(box.bottom); y++) {
    const start = (y * shot.width + Math.ceil(box.left)) * 3;
    rows.push(shot.pixels.subarray(start, start + (Math.floor(box.right) - Math.ceil(box.left)) * 3));
  }
  return rows;
}

function changedShare(a, b) {
  let changed = 0;
  let total = 0;
  for (let r = 0; r < a.length; r++) {
    for (let i = 0; i < a[r].length; i += 3) {
      total++;
      if (Math.abs(a[r][i] - b[r][i]) + Math.abs(a[r][i + 1] - b[r][i + 1]) + Math.abs(a[r][i + 2] - b[r][i + 2]) > 24)
        changed++;
    }
  }
  return changed / total;
}

test('launcher → 配电沙盒 → the canvas animating → back to the launcher', async () => {
  await shell.navigate(START_URL);
  await shell.waitFor("the launcher's cards", () =>
    shell.probe(
      `return document.readyState === "complete" && document.querySelectorAll(".app-launcher-card").length === 4;`,
    ),
  );
  await shell.click(await shell.find('.app-launcher-card--lab'));

  const state = await shell.waitFor('the sandbox to start', () =>
    shell.probe(`
    if (location.href !== ${JSON.stringify(LAB_URL)} || document.readyState !== "complete" || !(window.PowerLab && PowerLab.page.view.vizInitialised)) return null;
    return { title: document.title, app: document.documentElement.classList.contains("in-quorvex-app"),
      flag: sessionStorage.getItem("kavel_app_tool"), bill: document.getElementById("lblTotalCost").textContent,
      backShown: getComputedStyle(document.getElementById("backLink")).display !== "none",
      formulas: !!document.querySelector("#katexFormulaZone .katex"),
      canvas: document.getElementById("canvasContainer").getBoundingClientRect().toJSON() };`),
  );
  assert.equal(state.title, '澄岳科技 - 配电沙盒');
  assert.deepEqual([state.app, state.flag, state.backShown], [true, '1', true]);
  assert.equal(state.bill, '￥ 43.97');
  await shell.waitFor('the formulas', () =>
    shell.probe(`return !!document.querySelector("#katexFormulaZone .katex");`),
  );

  const first = await shell.screenshot('sandbox-shell-frame-1');
  // Let some frames pass; the flow dashes and the line's icon move, the model does not.
  const frames = await shell.executeAsync(`
    const done = arguments[arguments.length - 1];
    const view = PowerLab.page.view;
    const start = view.particleOffset;
    let n = 0;
    const step = () => (++n < 20 ? requestAnimationFrame(step) : done(Math.round((start - view.particleOffset) / 1.15)));
    requestAnimationFrame(step);`);
  assert.ok(frames >= 20, `the frame loop ran (${frames} frames)`);
  const second = await shell.screenshot('sandbox-shell-frame-2');
  assert.deepEqual([first.width, first.height], [1280, 800]);
  const share = changedShare(crop(first, state.canvas), crop(second, state.canvas));
  assert.ok(
    share > 0.001,
    `the canvas changed between the two screenshots (${(share * 100).toFixed(2)} % of its pixels)`,
  );
  assert.ok(share < 0.2, `only the moving parts changed (${(share * 100).toFixed(2)} %)`);

  await shell.click(await shell.find('#backLink'));
  await shell.waitFor('the launcher again', () =>
    shell.probe(`
    return location.href === ${JSON.stringify(LAUNCHER_AGAIN)} && document.readyState === "complete" &&
      document.querySelectorAll(".app-launcher-card").length === 4;`),
  );
  await shell.screenshot('sandbox-shell-back-to-launcher');
});
