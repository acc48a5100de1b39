// Loads the SCADA wall's scripts into jsdom over the real page's markup (its
// body, without the page's own script elements), with a fake clock that
// drives setTimeout, setInterval and Date, an optional seeded random source,
// and an optional stand-in for the chart library that records what it is given.
//
//   const wall = await loadWall({ lang: "en", seed: 7, chart: true });
//   const monitor = wall.startMonitor();      // new RealtimeWaterMonitor()
//   wall.clock.advance(30000);                // runs every timer due by then
//   wall.page.window, wall.page.document
// beforeStart(window) runs once the scripts have loaded, before the start-up runs.
'use strict';

const { loadPage, readServedFile } = require('../helpers/load-page.js');

const WALL = 'pages/real_time_electricity_scada/real_time_electricity_SCADA.html';
const SCRIPTS = [
  'assets/js/escape-html.js',
  'assets/js/electrical-metrics-config.js',
  'pages/real_time_electricity_scada/assets/js/scada-config.js',
  'pages/real_time_electricity_scada/assets/js/scada-utils.js',
  'pages/real_time_electricity_scada/assets/js/scada-charts.js',
  'pages/real_time_electricity_scada/assets/js/scada-alerts.js',
  'pages/real_time_electricity_scada/assets/js/scada-export.js',
  'pages/real_time_electricity_scada/assets/js/scada-monitor.js',
  'assets/js/visible-controls.js',
  'assets/js/answer-markdown.js',
  'pages/real_time_electricity_scada/assets/js/scada-answer-view.js',
  'pages/real_time_electricity_scada/assets/js/scada-ai.js',
];

// The wall's body markup with every script element taken out.
function wallBody(english) {
  const file = english ? 'pages/en/en_real_time_electricity_SCADA.html' : WALL;
  const html = readServedFile(file).toString('utf8');
  const body = /<body[^>]*>([\s\S]*)<\/body>/.exec(html)[1];
  return body.replace(/<script[\s\S]*?<\/script>/g, '');
}

// Timers and Date under the test's control; advance(ms) runs what falls due, in time order.
class FakeClock {
  constructor(start) {
    this.now = start;
    this.timers = [];
    this.nextId = 1;
  }

  install(window) {
    const clock = this;
    const RealDate = window.Date;
    class FakeDate extends RealDate {
      constructor(...args) {
        if (args.length === 0) super(clock.now);
        else super(...args);
      }
      static now() {
        return clock.now;
      }
    }
    window.Date = FakeDate;
    window.setTimeout = (fn, delay = 0) => clock.add(fn, delay, false);
    window.setInterval = (fn, delay = 0) => clock.add(fn, delay, true);
    window.clearTimeout = window.clearInterval = (id) => {
      clock.timers = clock.timers.filter((timer) => timer.id !== id);
    };
    // Frames come every 16 ms of the fake clock (frame() below runs the next one).
    window.requestAnimationFrame = (fn) => clock.add(() => fn(clock.now), 16, false);
    window.cancelAnimationFrame = window.clearTimeout;
  }

  // Runs what the next animation frame draws.
  frame() {
    this.advance(16);
  }

  add(fn, delay, repeat) {
    const id = this.nextId++;
    const period = Math.max(0, Number(delay) || 0);
    this.timers.push({ id, fn, at: this.now + period, period, repeat });
    return id;
  }

  advance(ms) {
    const end = this.now + ms;
    for (;;) {
      const due = this.timers.filter((timer) => timer.at <= end).sort((a, b) => a.at - b.at || a.id - b.id)[0];
      if (!due) break;
      this.now = due.at;
      if (due.repeat) due.at += Math.max(1, due.period);
      else this.timers = this.timers.filter((timer) => timer !== due);
      due.fn();
    }
    this.now = end;
  }
}

// mulberry32: a small seeded source of uniform numbers in [0, 1).
function seededRandom(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Stands in for Chart.js: keeps the configuration it was built with; update() counts redraws.
function fakeChartLibrary() {
  const built = [];
  class FakeChart {
    constructor(canvas, configuration) {
      this.canvas = canvas;
      this.config = configuration;
      this.data = configuration.data;
      this.options = configuration.options;
      this.updates = [];
      this.destroyed = false;
      built.push(this);
    }
    update(mode) {
      this.updates.push(mode);
    }
    destroy() {
      this.destroyed = true;
    }
  }
  FakeChart.register = () => {};
  FakeChart.defaults = {};
  FakeChart.built = built;
  return FakeChart;
}

async function loadWall({
  lang = 'zh-CN',
  seed = null,
  chart = false,
  start = Date.UTC(2026, 11, 21, 1, 0, 0),
  extraScripts = [],
  globals = {},
  beforeStart = null,
} = {}) {
  const english = lang === 'en';
  const clock = new FakeClock(start);
  const page = await loadPage({
    url: `http://localhost:8001/${english ? 'pages/en/en_real_time_electricity_SCADA.html' : WALL}`,
    lang,
    body: wallBody(english),
    scripts: SCRIPTS.concat(extraScripts),
    globals: { ...(chart ? { Chart: fakeChartLibrary() } : {}), ...globals },
    beforeParse(window) {
      clock.install(window);
      if (seed !== null) window.Math.random = seededRandom(seed);
      // Runs after the scripts, before the page's own DOMContentLoaded handlers (window, capture phase).
      if (beforeStart) window.addEventListener('DOMContentLoaded', () => beforeStart(window), true);
    },
  });
  return {
    page,
    clock,
    window: page.window,
    document: page.document,
    startMonitor() {
      const monitor = new page.window.RealtimeWaterMonitor();
      page.window.waterMonitorInstance = monitor;
      return monitor;
    },
    // One refresh with the given sample instead of a simulated one.
    show(monitor, sample) {
      monitor.sampleSource = () => ({ timestamp: new page.window.Date().toISOString(), ...sample });
      monitor.fetchData();
    },
    text(id) {
      return page.document.getElementById(id).textContent.trim();
    },
  };
}

module.exports = { loadWall, seededRandom };
