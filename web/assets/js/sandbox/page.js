/*
 * The sandbox page's composition root: makes the plant, the canvas's view and
 * the goal board's state, wires the views together, runs the one refresh
 * cycle that keeps every view in step, and starts the page (calendar, canvas
 * size, the remembered or default scene at 12:00, the first refresh, pointer
 * handlers, the frame loop, then the formulas once the typesetter is there).
 *
 * The running page is PowerLab.page. The operations the page's markup calls
 * (and the other page-wide operations of the sandbox) are also published on
 * window under their own names; they hold no state of their own.
 *
 * Plain script; loads last of the sandbox's scripts, after every other one.
 */
(function () {
  'use strict';

  var lab = window.PowerLab;
  var model = lab.model;
  var TRIP_TOAST = '⚡ 生产线总变压器过载保护跳闸！';

  var page = {
    plant: model.createPlant(),
    view: lab.scene.createView(),
    goals: lab.goalBoard.createState()
  };
  var plant = page.plant;

  page.toast = function (text) { page.controls.showToast(text); };
  page.controls = lab.controls.create(page);
  page.formulas = lab.formulas.create(page);
  page.scene = lab.scene.create(page);
  page.canvasInput = lab.canvasInput.create(page);
  page.calculator = lab.calculator.create(page);
  page.board = lab.goalBoard.create(page);

  page.removeDevice = function (device) {
    var wasSelected = plant.selectedDevice === device;
    model.removeDevice(plant, device);
    if (wasSelected) page.controls.hideSelectedPanel();
  };

  // The instantaneous aggregation with its readouts: sums, the overload trip, the net load, the
  // day's bill, the hourly rate; returns the figures the goal board judges.
  page.calculateViz = function () {
    var controls = page.controls;
    var sums = model.sumInstantaneous(plant);
    if (model.tripOnOverload(plant, sums.tripCurrent)) {
      controls.updateBreakerBanner();
      page.toast(TRIP_TOAST);
    }
    var cut = model.isPowerCut(plant);
    var netLoad = cut ? 0 : sums.totalLoad - sums.totalGen;
    var breakdown = model.computeDailyCostBreakdown(plant);
    plant.lastDailyCost = breakdown.dailyCost;
    var hourlyRate = cut ? 0 : Math.max(0, netLoad) / 1000 * plant.electricityPrice;
    controls.writeMeteringReadouts(netLoad, cut ? 0 : sums.totalGen, hourlyRate, breakdown.dailyCost);
    lab.forecast.renderCostForecast(breakdown);
    controls.updateBreakerBanner();
    controls.writeSelectedReadouts();
    return { netLoad: netLoad, totalGen: sums.totalGen, dailyCost: breakdown.dailyCost, totalLoad: sums.totalLoad };
  };

  // The one refresh cycle; a refresh asked for while one runs is dropped. Once the page has
  // started, the plant is remembered after each one.
  page.refresh = function (opts) {
    if (plant.syncing) return;
    plant.syncing = true;
    try {
      var metrics = page.calculateViz();
      page.board.updateOPCMetrics(metrics);
      page.board.renderOPCPanel();
      page.calculator.updateCalcDashboard();
      page.controls.markVoltageButtons();
      if (opts && opts.rebuildCalc) page.calculator.renderCalcCards();
      else if (plant.currentMode === 'calc') page.calculator.refreshCalcCardValues();
      if (plant.selectedDevice) page.formulas.renderPhysicsFormula();
    } finally {
      plant.syncing = false;
    }
    if (page.view.vizInitialised) lab.memory.save(plant);
  };

  page.setVoltage = function (v) {
    model.applyVoltage(plant, v);
    page.controls.showSelectedPanel();
    page.refresh({ rebuildCalc: true });
    page.toast('🔌 电压切换至 ' + plant.globalVoltage + 'V');
  };

  page.updateCurrentLimit = function (value) {
    plant.maxCurrent = parseInt(value, 10);
    document.getElementById('lblCurrentLimit').textContent = value + ' A';
    page.refresh();
  };

  page.resetBreaker = function () {
    var wasTripped = plant.breakerState === 'tripped';
    plant.breakerState = 'on';
    page.controls.updateBreakerBanner();
    page.refresh();
    if (plant.breakerState !== 'on') page.toast('⚡ 负荷仍过载，合闸后再次跳闸，请先关小设备');
    else page.toast(wasTripped ? '🔋 跳闸已复位，重新合闸送电' : '🔋 已合闸送电');
  };

  function start() {
    var remembered = lab.memory.read();
    var slider = /** @type {HTMLInputElement} */ (document.getElementById('slideTimeAxis'));
    lab.forecast.buildForecastCalendar();
    page.scene.resizeCanvas();
    if (remembered) lab.memory.restore(plant, remembered);
    else model.createDefaultScene(plant);
    slider.value = '12';
    page.controls.updateTimeAxis(12);
    page.controls.showSelectedPanel();
    page.refresh({ rebuildCalc: true });
    page.canvasInput.attachPointerHandlers();
    requestAnimationFrame(page.scene.renderLoop);
    page.view.vizInitialised = true;
    slider.value = String(plant.currentHour);
    page.formulas.waitForTypesetter();
    // The stored clock comes back after start-up's 12:00.
    if (remembered) {
      slider.value = String(remembered.hour);
      page.controls.updateTimeAxis(remembered.hour);
    }
  }

  page.calculator.attachCardHandlers();
  lab.memory.bind(page);
  window.addEventListener('load', start);
  window.addEventListener('resize', page.canvasInput.onWindowResize);
  window.addEventListener('orientationchange', page.canvasInput.onWindowResize);

  lab.page = page;

  // The page-wide operations under their own names, for the markup's handlers and for anyone
  // driving the page (each is a function of the running page, not a copy of its state).
  window.getPriceInfo = lab.tariff.getPriceInfo;
  window.isPowerCut = function () { return model.isPowerCut(plant); };
  window.sampleDevicePowerAtHour = model.sampleDevicePowerAtHour;
  window.calculateViz = page.calculateViz;
  window.syncViews = page.refresh;
  window.setVoltage = page.setVoltage;
  window.updateCurrentLimit = page.updateCurrentLimit;
  window.resetBreaker = page.resetBreaker;
  window.updateBreakerBanner = page.controls.updateBreakerBanner;
  window.showToast = page.controls.showToast;
  window.switchMode = page.controls.switchMode;
  window.updateTimeAxis = page.controls.updateTimeAxis;
  window.updateSelectedPhysics = page.controls.updateSelectedPhysics;
  window.toggleSelected = page.controls.toggleSelected;
  window.resizeCanvas = page.scene.resizeCanvas;
  window.spawn = page.canvasInput.spawn;
  window.toggleGrid = page.canvasInput.toggleGrid;
  window.resetViewport = page.canvasInput.resetViewport;
  window.addCalcDevice = page.calculator.addCalcDevice;
  window.onPriceChange = page.calculator.onPriceChange;
  window.cycleOPCGoal = page.board.cycleOPCGoal;
  window.autoOptimize = page.board.autoOptimize;
  window.opcGoalSystem = page.goals.system;
})();
