/*
 * The diagnosis page's controls: the site-type choice, the two report buttons
 * with their busy state, the reset button, the result area and the window
 * resize handling. The evaluation, reports and charts live in their own
 * scripts; this one wires them to the markup.
 * Load after utils.js, central-registry.js, charts.js, diagnosis/*.js and
 * diagnosis-video.js (its ensurePlaying is looked up when needed).
 * Registers initAnimalSelection and initWaterAnalysis.
 */
(function () {
  'use strict';

  const KEYS = ['temp', 'ammonia', 'salinity', 'alkalinity', 'oxygen', 'ph'];
  const DEFAULTS = { temp: 220, ammonia: 50, salinity: 0.92, alkalinity: 3, oxygen: 1.5, ph: 45 };
  const SLIDER_RETRY_MS = 50;
  const SLIDER_ATTEMPTS = 10;
  const CHART_REFRESH_MS = 150;
  const SCROLL_MS = 100;
  const RESET_BUSY_MS = 500;
  const RESIZE_MS = 200;
  const ORIENTATION_MS = 300;

  const app = window.KavelApp || (window.KavelApp = {});

  function byId(id) {
    return document.getElementById(id);
  }

  function log() {
    return window.logger || console;
  }

  function bind(element, type, handler) {
    if (!element) return;
    if (window.EventBinder) window.EventBinder.bind(element, type, handler);
    else element.addEventListener(type, handler);
  }

  // ---- site type ---------------------------------------------------------------

  function initAnimalSelection() {
    const options = Array.from(document.querySelectorAll('.animal-option'));
    if (options.length === 0) return;
    options.forEach(function (option, index) { option.classList.toggle('selected', index === 0); });
    app.state.selectedAnimal = options[0].getAttribute('data-animal') || 'park';
    options.forEach(function (option) {
      bind(option, 'click', function () {
        options.forEach(function (other) { other.classList.toggle('selected', other === option); });
        app.state.selectedAnimal = option.getAttribute('data-animal') || 'park';
      });
    });
    if (app.initStates) app.initStates.animalSelection = true;
  }

  // ---- buttons -------------------------------------------------------------------

  // Every character of both text rows in its own span, so the busy row can animate.
  function splitLetters(button) {
    button.querySelectorAll('.btn-text-row').forEach(function (row) {
      if (row.querySelector('.btn-letter')) return;
      const text = row.textContent;
      row.textContent = '';
      row.setAttribute('aria-label', text);
      Array.from(text).forEach(function (character, index) {
        const letter = document.createElement('span');
        letter.className = 'btn-letter';
        letter.setAttribute('aria-hidden', 'true');
        letter.style.setProperty('--letter-index', String(index));
        letter.textContent = character;
        row.appendChild(letter);
      });
    });
  }

  function setBusy(button, busy) {
    if (!button) return;
    button.disabled = busy;
    button.classList.toggle('is-loading', busy);
    if (!busy && typeof button.blur === 'function') button.blur();
  }

  function ensureVideo() {
    if (window.DiagnosisVideo) window.DiagnosisVideo.ensurePlaying();
  }

  function refreshCharts() {
    const charts = app.charts || {};
    ['waterChart', 'barChart', 'pieChart'].forEach(function (name) {
      const chart = charts[name];
      if (chart && typeof chart.resize === 'function') {
        try { chart.resize(); } catch (error) { /* drawn again below */ }
      }
    });
    if (typeof charts.update === 'function') charts.update();
  }

  function showResultArea() {
    const result = byId('result');
    if (result) result.classList.remove('hidden');
    setTimeout(refreshCharts, CHART_REFRESH_MS);
    setTimeout(function () {
      if (result && typeof result.scrollIntoView === 'function') result.scrollIntoView({ behavior: 'smooth', block: 'start' });
    }, SCROLL_MS);
  }

  function resultAreaShown() {
    const result = byId('result');
    return Boolean(result && !result.classList.contains('hidden'));
  }

  function onReportClick(button, run) {
    return async function () {
      if (button.disabled) return;
      ensureVideo();
      const params = window.DiagnosisEvaluation.readParams(document);
      showResultArea();
      setBusy(button, true);
      const loading = byId('loading-container');
      if (loading) loading.classList.add('hidden');
      const body = byId('result-content');
      if (body) body.classList.remove('hidden');
      try {
        await run(params);
      } finally {
        setBusy(button, false);
      }
    };
  }

  // ---- reset -----------------------------------------------------------------------

  function copyValuesIntoDisplays() {
    KEYS.forEach(function (key) {
      const slider = /** @type {HTMLInputElement | null} */ (byId(key + '-slider'));
      const display = byId(key + '-value');
      if (slider && display) display.textContent = slider.value;
    });
  }

  function refreshDisplays() {
    const charts = app.charts || {};
    if (typeof charts.updateValueDisplay === 'function') charts.updateValueDisplay();
    else copyValuesIntoDisplays();
  }

  function onResetClick(button) {
    return function () {
      if (button.disabled) return;
      setBusy(button, true);
      setTimeout(function () { setBusy(button, false); }, RESET_BUSY_MS);
      const badge = byId('countdown-badge');
      if (badge) badge.classList.add('stopped');
      KEYS.forEach(function (key) {
        const slider = /** @type {HTMLInputElement | null} */ (byId(key + '-slider'));
        if (slider) slider.value = String(DEFAULTS[key]);
      });
      refreshDisplays();
      KEYS.forEach(function (key) {
        if (typeof app.updateSliderIconPosition === 'function') app.updateSliderIconPosition(key + '-slider');
      });
      ['result', 'loading-container'].forEach(function (id) {
        const element = byId(id);
        if (element) element.classList.add('hidden');
      });
      ensureVideo();
      setBusy(byId('analyze-btn'), false);
      setBusy(byId('scientist-analyze-btn'), false);
      const body = byId('result-content');
      if (body) body.replaceChildren();
    };
  }

  // ---- window changes ----------------------------------------------------------------

  function watchWindow() {
    let timer = null;
    function schedule(delay) {
      if (!resultAreaShown()) return;
      clearTimeout(timer);
      timer = setTimeout(refreshCharts, delay);
    }
    window.addEventListener('resize', function () { schedule(RESIZE_MS); });
    window.addEventListener('orientationchange', function () { schedule(ORIENTATION_MS); });
  }

  // ---- start-up ------------------------------------------------------------------------

  function installControls() {
    watchWindow();
    const analyze = byId('analyze-btn');
    const expert = byId('scientist-analyze-btn');
    const reset = byId('reset-btn');
    [analyze, expert, reset].forEach(function (button) { if (button) splitLetters(button); });
    const reports = window.DiagnosisReports;
    if (analyze) bind(analyze, 'click', onReportClick(analyze, reports.runOperationsReport));
    if (expert) bind(expert, 'click', onReportClick(expert, reports.runExpertReport));
    if (reset) bind(reset, 'click', onResetClick(reset));
    // Without the chart module the displays still follow the sliders.
    const charts = app.charts || {};
    if (typeof charts.updateValueDisplay !== 'function') {
      KEYS.forEach(function (key) { bind(byId(key + '-slider'), 'input', copyValuesIntoDisplays); });
    }
  }

  function initWaterAnalysis() {
    if (window.ElectricalMetrics) window.ElectricalMetrics.applyWaterAnalysisLabels(window.DiagnosisTexts.language);
    let attempts = 0;
    (function attempt() {
      attempts += 1;
      if (byId('temp-slider') && byId('ammonia-slider')) return installControls();
      if (attempts >= SLIDER_ATTEMPTS) {
        log().error('滑块元素未找到，电能质量分析模块未启动');
        return undefined;
      }
      setTimeout(attempt, SLIDER_RETRY_MS);
      return undefined;
    })();
  }

  window.initAnimalSelection = initAnimalSelection;
  if (app.registry) {
    app.registry.register('initAnimalSelection', initAnimalSelection);
    app.registry.register('initWaterAnalysis', initWaterAnalysis);
  }
})();
