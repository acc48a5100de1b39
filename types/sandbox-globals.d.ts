// What the sandbox page (web/pages/kavel_power_lab.html) publishes on window:
// its namespace, and the page-wide operations its markup's handlers call by
// name (set by web/assets/js/sandbox/page.js; see docs/sandbox.md).

interface Window {
  /** The sandbox's scripts (tariff, model, scene, views) and the running page. */
  PowerLab: PageModule;
  opcGoalSystem: Record<string, any>;
  getPriceInfo: PageFunction;
  isPowerCut: PageFunction;
  sampleDevicePowerAtHour: PageFunction;
  calculateViz: PageFunction;
  syncViews: PageFunction;
  setVoltage: PageFunction;
  updateCurrentLimit: PageFunction;
  resetBreaker: PageFunction;
  updateBreakerBanner: PageFunction;
  showToast: PageFunction;
  switchMode: PageFunction;
  updateTimeAxis: PageFunction;
  updateSelectedPhysics: PageFunction;
  toggleSelected: PageFunction;
  resizeCanvas: PageFunction;
  spawn: PageFunction;
  toggleGrid: PageFunction;
  resetViewport: PageFunction;
  addCalcDevice: PageFunction;
  onPriceChange: PageFunction;
  cycleOPCGoal: PageFunction;
  autoOptimize: PageFunction;
}
