/*
 * The wall's data core: generatePowerMockData(scene), the built-in simulator
 * that stands in for the site's telemetry, and RealtimeWaterMonitor, the one
 * object that owns the wall's state — the latest sample, the history, charts,
 * alarms, the site type, the clock and the 30 s refresh, the AI request state —
 * with the card status rules and the linkage hints.
 *
 * Load after scada-config.js, scada-utils.js, scada-charts.js, scada-alerts.js.
 * The AI operations are attached to the class by scada-init.js.
 */
(function () {
  'use strict';

  const config = window.SCADA_CONFIG;
  const utils = window.SCADAUtils;
  const T = (zh, en) => utils.text(zh, en);
  const KEYS = config.paramKeys;

  // ---- Simulator ------------------------------------------------------------

  const SITE_BIASES = {
    park: { v: 0, thd: 0, pf: 0, unbalance: 0, temperature: 0 },
    factory: { v: -2, thd: 1.5, pf: -0.03, unbalance: 0.3, temperature: 3 },
    substation: { v: 1, thd: -0.5, pf: 0.02, unbalance: -0.2, temperature: 1 },
    datacenter: { v: 0, thd: 2, pf: -0.02, unbalance: 0.1, temperature: 5 },
  };

  // Per telemetry field: nominal value with the site bias, spread, clamp, decimals.
  const QUANTITIES = [
    { key: 'temperature', centre: (b) => 220 + b.v, spread: 4, min: 190, max: 250, decimals: 1 },
    { key: 'ammonia', centre: () => 50, spread: 0.08, min: 49.4, max: 50.6, decimals: 2 },
    { key: 'salinity', centre: (b) => 0.93 + b.pf, spread: 0.02, min: 0.82, max: 0.99, decimals: 2 },
    { key: 'alkalinity', centre: (b) => 3 + b.thd, spread: 1.2, min: 0.5, max: 12, decimals: 1 },
    { key: 'oxygen', centre: (b) => 1.2 + b.unbalance, spread: 0.5, min: 0, max: 6, decimals: 1 },
    { key: 'ph', centre: (b) => 45 + b.temperature, spread: 3, min: 30, max: 90, decimals: 1 },
  ];

  function uniformOpen() {
    let u = Math.random();
    while (u === 0) u = Math.random();
    return u;
  }

  // Box–Muller: one standard normal number.
  function standardNormal() {
    const u = uniformOpen();
    const w = uniformOpen();
    return Math.sqrt(-2 * Math.log(u)) * Math.cos(2 * Math.PI * w);
  }

  function generatePowerMockData(scene) {
    const bias = SITE_BIASES[scene] || SITE_BIASES.park;
    const sample = {};
    QUANTITIES.forEach(function (q) {
      const value = q.centre(bias) + q.spread * standardNormal();
      sample[q.key] = Math.min(q.max, Math.max(q.min, value)).toFixed(q.decimals);
    });
    sample.timestamp = new Date().toISOString();
    return sample;
  }

  // ---- Card status and linkage hints -----------------------------------------

  const CARD_IDS = ['temp', 'ammonia', 'salinity', 'alkalinity', 'oxygen', 'ph'];
  const VALUE_IDS = CARD_IDS.map(function (id) { return id + '-value'; });
  const STATUS_CLASSES = ['critical', 'warning', 'normal'];
  const FLASH_BOUND = new WeakSet();

  // Restarts a value's highlight. A flash still running (a refresh within
  // 0.8 s of the last) is restarted by switching between two animations with
  // the same frames: a new animation name starts over without the forced
  // style and layout pass that taking the class off and on again would need.
  function restartFlash(element) {
    if (element.classList.contains('is-updated')) {
      element.classList.toggle('is-updated-again');
    } else {
      element.classList.add('is-updated');
    }
    // One listener per element for the page's life: a flash restarted before
    // it ends fires no animationend, so per-refresh listeners would pile up.
    if (!FLASH_BOUND.has(element)) {
      FLASH_BOUND.add(element);
      element.addEventListener('animationend', () => element.classList.remove('is-updated', 'is-updated-again'));
    }
  }

  // Thresholds such as 198 + 4.4 are rounded so that float noise never moves an edge.
  function edge(x) {
    return Math.round(x * 1e9) / 1e9;
  }

  // reverse: lower is better, band from zero (critical above 1.2 × max, warning above max).
  // higherIsBetter: critical below 0.95 × min, warning below min.
  // Otherwise two-sided: critical outside the band, warning within 10 % of its width of an edge.
  function cardStatus(value, min, max, reverse, higherIsBetter) {
    if (reverse) {
      if (value > edge(max * 1.2)) return 'critical';
      return value > max ? 'warning' : 'normal';
    }
    if (higherIsBetter) {
      if (value < edge(min * 0.95)) return 'critical';
      return value < min ? 'warning' : 'normal';
    }
    if (value < min || value > max) return 'critical';
    const margin = (max - min) * 0.1;
    return value < edge(min + margin) || value > edge(max - margin) ? 'warning' : 'normal';
  }

  // Per card: the telemetry field, the status mode, the hint condition and text.
  const CARDS = [
    { card: 'temp', key: 'temperature', mode: {}, hint: (v) => v < 198 || v > 242, text: T('电压调节建议', 'Voltage regulation') },
    { card: 'ammonia', key: 'ammonia', mode: {}, hint: (v) => v < 49.8 || v > 50.2, text: T('频率漂移监测', 'Frequency drift') },
    { card: 'salinity', key: 'salinity', mode: { higherIsBetter: true }, hint: (v) => v < 0.9, text: T('建议投切无功补偿', 'Cap/SVG suggested') },
    { card: 'alkalinity', key: 'alkalinity', mode: { reverse: true }, hint: (v) => v > 5, text: T('建议复核滤波装置', 'Filter review') },
    { card: 'oxygen', key: 'oxygen', mode: { reverse: true }, hint: (v) => v > 2, text: T('建议负荷均衡', 'Load balancing') },
    { card: 'ph', key: 'ph', mode: {}, hint: (v) => v > 70, text: T('温升告警关注', 'Thermal alert') },
  ];

  // ---- The monitor --------------------------------------------------------------

  class RealtimeWaterMonitor {
    constructor() {
      this.data = { timestamp: null };
      KEYS.forEach((key) => { this.data[key] = null; });
      this.historyData = window.SCADACharts ? window.SCADACharts.emptyHistory() : { timestamps: [] };
      this.charts = { trend: null, bar: null, pie: null };
      this.alerts = [];
      this.currentScene = 'park';
      this.timeInterval = null;
      this.dataFetchInterval = null;
      this.requestStates = { analyze: 'idle', suggest: 'idle' };
      this.activeFunctions = { analyze: false, suggest: false };
      this.aiBusy = false;
      this.aiBusyLock = false;
      this.lastRequestTime = { analyze: 0, suggest: 0 };
      this.currentAnalyzeCall = null;
      this.currentSuggestCall = null;
      this.chartInitRetries = 0;
      this.chartRetryTimer = null;
      // Where samples come from: the built-in simulator (a field interface would plug in here).
      this.sampleSource = generatePowerMockData;
      this.init();
    }

    init() {
      this.bindControls();
      this.bindScenes();
      this.initChartsWithRetry();
      this.startClock();
      this.fetchData();
      this.dataFetchInterval = setInterval(() => this.fetchData(), config.dataFetchInterval);
    }

    bindControls() {
      const refresh = utils.getElement('refresh-data');
      if (refresh) {
        refresh.addEventListener('click', () => {
          this.fetchData();
          this.resetAnalysisDisplay();
        });
      }
      const analyze = utils.getElement('analyze-btn');
      if (analyze) analyze.addEventListener('click', () => /** @type {any} */ (this).analyzeWater());
      const suggest = utils.getElement('suggest-btn');
      if (suggest) suggest.addEventListener('click', () => /** @type {any} */ (this).getSuggestions());
    }

    bindScenes() {
      const links = Array.from(document.querySelectorAll('.scene-link'));
      links.forEach((link) => {
        link.addEventListener('click', (event) => {
          event.preventDefault();
          const scene = link.getAttribute('data-scene');
          if (!scene) return;
          links.forEach((other) => other.classList.toggle('active', other === link));
          this.switchScene(scene);
        });
      });
    }

    startClock() {
      const tick = () => {
        const clock = document.getElementById('current-time');
        if (clock) clock.textContent = utils.formatTime(new Date());
      };
      tick();
      this.timeInterval = setInterval(tick, 1000);
    }

    showChartFallbacks(text) {
      ['trend', 'bar', 'pie'].forEach((name) => {
        const fallback = document.getElementById(name + '-chart-fallback');
        if (!fallback) return;
        if (text) fallback.textContent = text;
        fallback.classList.add('active');
      });
    }

    initChartsWithRetry() {
      if (this.chartInitRetries >= config.maxChartRetries) {
        this.showChartFallbacks(T('图表暂不可用，请刷新页面重试', 'Charts unavailable. Refresh the page.'));
        return;
      }
      const retry = () => {
        this.chartInitRetries += 1;
        if (this.chartInitRetries >= config.maxChartRetries) {
          this.showChartFallbacks(T('图表暂不可用，请刷新页面重试', 'Charts unavailable. Refresh the page.'));
          return;
        }
        clearTimeout(this.chartRetryTimer);
        this.chartRetryTimer = setTimeout(() => this.initChartsWithRetry(), 500);
      };
      const library = window.Chart && (typeof window.Chart.register === 'function' || window.chartJsLoaded);
      if (!library || !window.SCADACharts) {
        retry();
        return;
      }
      try {
        window.SCADACharts.initCharts(this);
        ['trend', 'bar', 'pie'].forEach((name) => {
          const fallback = document.getElementById(name + '-chart-fallback');
          if (fallback) fallback.classList.remove('active');
          const canvas = document.getElementById(name + '-chart');
          if (canvas) canvas.style.display = 'block';
        });
      } catch (error) {
        console.error('图表初始化过程中出错:', error);
        window.SCADACharts.destroyCharts(this);
        retry();
      }
    }

    // One refresh, in one task (nothing is painted in between, so it shows no
    // loading overlay). The charts come first: a chart sets its canvas font,
    // which makes the browser bring the page's style up to date, and before
    // the cards change there is nothing to restyle. After them it would be a
    // forced style pass in the middle of the refresh; this way the cards are
    // restyled once, in the frame.
    fetchData() {
      try {
        const sample = this.sampleSource(this.currentScene);
        if (this.charts.trend) {
          window.SCADACharts.updateCharts(this, sample);
        } else if (window.Chart && window.SCADACharts) {
          this.initChartsWithRetry();
        }
        this.updateDisplay(sample);
        this.alerts = [];
        window.SCADAAlerts.checkAlerts(this, sample);
        window.SCADAAlerts.updateAlertPanel(this);
        this.checkLinkage(sample);
      } catch (error) {
        console.error('数据刷新失败:', error);
      }
    }

    switchScene(scene) {
      this.currentScene = scene;
      console.log('切换站点类型: ' + scene);
      this.fetchData();
    }

    updateDisplay(sample) {
      this.data = sample;
      VALUE_IDS.forEach((id, i) => {
        const element = utils.getElement(id);
        if (!element) return;
        const text = utils.toStringSafe(sample[KEYS[i]]);
        if (element.textContent === text) return;
        element.textContent = text;
        restartFlash(element);
      });
      CARDS.forEach((card) => {
        const range = config.paramRanges[card.key];
        this.updateCardStatus(card.card + '-card', utils.parseFloatSafe(sample[card.key]), range.min, range.max,
          Boolean(card.mode.reverse), Boolean(card.mode.higherIsBetter));
      });
    }

    // The card's class changes only when its status does: a class written
    // again still makes the browser restyle the card.
    updateCardStatus(cardId, value, min, max, reverse, higherIsBetter) {
      const card = utils.getElement(cardId);
      if (!card) return;
      const status = cardStatus(value, min, max, reverse, higherIsBetter);
      if (STATUS_CLASSES.every((name) => card.classList.contains(name) === (name === status))) return;
      card.classList.remove.apply(card.classList, STATUS_CLASSES);
      card.classList.add(status);
    }

    // A hint is written only when it comes or goes.
    checkLinkage(sample) {
      CARDS.forEach((card) => {
        const hint = utils.getElement(card.card + '-linkage');
        if (!hint) return;
        const shown = card.hint(utils.parseFloatSafe(sample[card.key]));
        if (shown === hint.classList.contains('active')) return;
        if (shown) {
          hint.innerHTML = '<i class="fas fa-bolt"></i> ';
          hint.appendChild(document.createTextNode(card.text));
          hint.classList.add('active');
        } else {
          hint.classList.remove('active');
          hint.textContent = '';
        }
      });
    }

    resetAnalysisDisplay() {
      if (window.SCADAAI) window.SCADAAI.resetAnalysisDisplay(this);
    }

    destroy() {
      clearInterval(this.timeInterval);
      clearInterval(this.dataFetchInterval);
      clearTimeout(this.chartRetryTimer);
      this.timeInterval = null;
      this.dataFetchInterval = null;
      if (window.SCADACharts) window.SCADACharts.destroyCharts(this);
    }
  }

  RealtimeWaterMonitor.cardStatus = cardStatus;
  window.generatePowerMockData = generatePowerMockData;
  window.RealtimeWaterMonitor = RealtimeWaterMonitor;
})();
