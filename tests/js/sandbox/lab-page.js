// The sandbox page loaded into jsdom as served, for tests that drive it
// through its own interface: the running page (PowerLab.page: the plant, the
// canvas's view, the goal board's state and its views) and the page-wide
// operations. jsdom draws nothing, so the canvas hands out no 2D context (the
// page then skips drawing); the frame loop still runs. Date.now can be pinned
// for the goal board's cool-down.
//
//   const lab = await openLab({ manualTimers: true });
//   lab.run((L) => L.setVoltage(380));  lab.plant.lastDailyCost;  lab.text("lblNetLoad");
//
// The pure parts (tariff, model) can also be loaded on their own, without a
// page: loadSandboxScripts(['tariff', 'model']).tariff.fmtYuan(12).
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { loadPage, plain } = require('../helpers/load-page');

const LAB_URL = 'http://127.0.0.1:8001/pages/kavel_power_lab.html';
const SCRIPTS = path.resolve(__dirname, '../../../web/assets/js/sandbox');

// What a test's function gets: the page's state and views, and the page-wide operations by
// their names (those of the plant bound to it).
function scopeOf(window) {
  const modules = window.PowerLab;
  const page = modules.page;
  const plant = page.plant;
  return {
    window,
    document: window.document,
    modules,
    page,
    plant,
    view: page.view,
    goals: page.goals,
    calculateViz: page.calculateViz,
    syncViews: page.refresh,
    setVoltage: page.setVoltage,
    updateCurrentLimit: page.updateCurrentLimit,
    resetBreaker: page.resetBreaker,
    getPriceInfo: modules.tariff.getPriceInfo,
    sumInstantaneous: () => modules.model.sumInstantaneous(plant),
    computeDailyCostBreakdown: () => modules.model.computeDailyCostBreakdown(plant),
    createDefaultScene: () => modules.model.createDefaultScene(plant),
    createDevice: (type, x, y) => modules.model.createDevice(plant, type, x, y),
    applyClock: page.controls.applyClock,
    updateTimeAxis: page.controls.updateTimeAxis,
    switchMode: page.controls.switchMode,
    showToast: page.controls.showToast,
    addCalcDevice: page.calculator.addCalcDevice,
    removeCalcDevice: page.calculator.removeCalcDevice,
    toggleCalcDevice: page.calculator.toggleCalcDevice,
    cycleOPCGoal: page.board.cycleOPCGoal,
    autoOptimize: page.board.autoOptimize,
    openBreakerByHand: page.canvasInput.openBreakerByHand,
  };
}

async function openLab({ url = LAB_URL, manualTimers = false, now = null, ...rest } = {}) {
  const clock = { now };
  const page = await loadPage({
    url,
    manualTimers,
    ...rest,
    beforeParse(window) {
      window.HTMLCanvasElement.prototype.getContext = () => null;
      const realNow = window.Date.now.bind(window.Date);
      window.Date.now = () => (clock.now === null ? realNow() : clock.now);
      if (rest.beforeParse) rest.beforeParse(window);
    },
  });
  const { window, document } = page;
  const scope = scopeOf(window);
  return {
    page,
    window,
    document,
    clock,
    modules: scope.modules,
    plant: scope.plant,
    goals: scope.goals,
    // Calls `fn(scope)` and returns its result as a plain value of this realm.
    run: (fn) => plain(fn(scope)),
    text: (id) => document.getElementById(id).textContent,
    close: () => page.close(),
  };
}

// The default scene without its storage/PV/loads: keeps only the devices of the given kinds.
function keepOnly(lab, ...kinds) {
  lab.run((L) => {
    L.plant.devices = L.plant.devices.filter((d) => kinds.includes(d.type));
    L.plant.selectedDevice = null;
    L.syncViews({ rebuildCalc: true });
  });
}

// The named sandbox scripts (web/assets/js/sandbox/NAME.js), run in order in a context of
// their own with nothing but a window; returns what they publish (PowerLab).
function loadSandboxScripts(names) {
  const context = vm.createContext({});
  context.window = context;
  for (const name of names) {
    const file = path.join(SCRIPTS, `${name}.js`);
    vm.runInContext(fs.readFileSync(file, 'utf8'), context, { filename: file });
  }
  return context.PowerLab;
}

module.exports = { openLab, keepOnly, loadSandboxScripts, LAB_URL };
