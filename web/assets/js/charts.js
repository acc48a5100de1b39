/*
 * The diagnosis page's three live charts (radar of the six scores, bars of
 * the safety percentages coloured by class, doughnut of the grade counts) and
 * the value displays with their status classes, all kept in step with the
 * sliders in the same input event.
 * Load after the chart library (vendored Chart.js), utils.js, central-registry.js,
 * electrical-metrics-config.js and diagnosis/evaluation.js. Registers initCharts.
 */
(function () {
  'use strict';

  const RETRY_MS = 100;
  const MAX_ATTEMPTS = 20;
  const KEYS = ['temp', 'ammonia', 'salinity', 'alkalinity', 'oxygen', 'ph'];
  // Chart text and grid lines. App mode draws the cards as dark glass, where
  // the website's dark ink would not be readable.
  function inAppMode() {
    return document.documentElement.classList.contains('app-client');
  }
  const INK = inAppMode() ? '#e2e8f0' : '#333';
  const RADAR_GRID = inAppMode() ? 'rgba(255, 255, 255, 0.25)' : 'rgba(0, 0, 0, 0.3)';
  const AXIS_GRID = inAppMode() ? 'rgba(255, 255, 255, 0.12)' : 'rgba(0, 0, 0, 0.1)';

  const TEXTS = {
    zh: {
      axes: ['三相电压', '频率', '功率因数', '谐波THD', '不平衡度', '线缆温度'],
      radar: '当前电力参数',
      bars: '安全状态百分比',
      grades: ['优秀 (90-100分)', '一般 (50-69分)', '危险 (0-29分)'],
      countSuffix: '个参数',
    },
    en: {
      axes: ['Voltage', 'Frequency', 'Power factor', 'THD', 'Unbalance', 'Cable temp.'],
      radar: 'Current power parameters',
      bars: 'Safety %',
      grades: ['Excellent (90-100)', 'Fair (50-69)', 'Risk (0-29)'],
      countSuffix: ' params',
    },
  };

  const BAR_BORDERS = [
    'rgba(255, 99, 132)', 'rgba(255, 205, 86)', 'rgba(54, 162, 235)',
    'rgba(75, 192, 192)', 'rgba(153, 102, 255)', 'rgba(255, 159, 64)',
  ];
  const CLASS_FILLS = {
    below: 'rgba(59, 130, 246, 0.8)',
    safe: 'rgba(34, 197, 94, 0.8)',
    near: 'rgba(251, 191, 36, 0.8)',
    over: 'rgba(239, 68, 68, 0.8)',
  };
  const GRADE_FILLS = ['rgba(34, 197, 94, 0.8)', 'rgba(251, 191, 36, 0.8)', 'rgba(239, 68, 68, 0.8)'];
  const GRADE_BORDERS = ['rgb(34, 197, 94)', 'rgb(251, 191, 36)', 'rgb(239, 68, 68)'];

  const app = window.KavelApp || (window.KavelApp = {});
  const charts = app.charts || (app.charts = { waterChart: null, barChart: null, pieChart: null });
  let started = false;

  function language() {
    return document.documentElement.getAttribute('lang') === 'en' ? 'en' : 'zh';
  }

  /** @returns {HTMLInputElement | null} */
  function sliderOf(key) {
    return /** @type {HTMLInputElement | null} */ (document.getElementById(key + '-slider'));
  }

  function displayOf(key) {
    return document.getElementById(key + '-value');
  }

  function currentEvaluation() {
    const evaluation = window.DiagnosisEvaluation;
    return evaluation.evaluate(evaluation.readParams(document));
  }

  function withAlpha(colour, alpha) {
    return colour.replace(')', ', ' + alpha + ')');
  }

  function radarConfig(texts, scores) {
    return {
      type: 'radar',
      data: {
        labels: texts.axes,
        datasets: [{
          label: texts.radar,
          data: scores,
          backgroundColor: 'rgba(26, 115, 232, 0.2)',
          borderColor: 'rgb(26, 115, 232)',
          pointBackgroundColor: 'rgb(26, 115, 232)',
          pointBorderColor: '#fff',
          pointHoverBackgroundColor: '#fff',
          pointHoverBorderColor: 'rgb(26, 115, 232)',
        }],
      },
      options: {
        responsive: true,
        maintainAspectRatio: false,
        plugins: { legend: { display: true, labels: { color: INK, font: { size: 12 } } } },
        scales: {
          r: {
            min: 0,
            max: 100,
            beginAtZero: true,
            ticks: { color: INK, font: { size: 11 }, backdropColor: 'transparent', z: 1 },
            grid: { color: RADAR_GRID, lineWidth: 2 },
            pointLabels: { color: INK, font: { size: 12 }, padding: 10 },
            angleLines: { color: 'rgba(255, 255, 255, 0.1)', lineWidth: 1 },
          },
        },
      },
    };
  }

  function barConfig(texts) {
    return {
      type: 'bar',
      data: {
        labels: texts.axes,
        datasets: [{
          label: texts.bars,
          data: [50, 50, 50, 50, 50, 50],
          backgroundColor: BAR_BORDERS.map(function (c) { return withAlpha(c, 0.8); }),
          borderColor: BAR_BORDERS.slice(),
          borderWidth: 2,
        }],
      },
      options: {
        responsive: true,
        maintainAspectRatio: false,
        plugins: { legend: { display: false } },
        scales: {
          // A fixed top: values past 150 % are cut; negative values extend the axis downwards.
          y: {
            beginAtZero: true,
            max: 150,
            ticks: { color: INK, font: { size: 10 }, callback: function (value) { return value + '%'; } },
            grid: { color: AXIS_GRID },
          },
          x: { ticks: { color: INK, font: { size: 10 } }, grid: { color: AXIS_GRID } },
        },
      },
    };
  }

  // White on the dark cards of app mode; white on the light cards of the
  // website would not be readable, so there the legend takes the chart ink.
  function legendInk() {
    return inAppMode() ? '#fff' : INK;
  }

  function legendLabels(chart) {
    const data = chart.data;
    const dataset = data.datasets[0];
    return data.labels.map(function (label, index) {
      const count = dataset.data[index];
      return {
        text: label,
        fillStyle: dataset.backgroundColor[index],
        strokeStyle: dataset.borderColor[index],
        lineWidth: dataset.borderWidth,
        fontColor: legendInk(),
        hidden: isNaN(count) || !chart.getDataVisibility(index),
        index: index,
      };
    });
  }

  function tooltipLabel(texts) {
    return function (context) {
      const counts = context.dataset.data;
      const total = counts.reduce(function (sum, n) { return sum + n; }, 0);
      const share = total === 0 ? 0 : Math.round(context.parsed / total * 100);
      return context.label + ': ' + context.parsed + texts.countSuffix + ' (' + share + '%)';
    };
  }

  function doughnutConfig(texts) {
    return {
      type: 'doughnut',
      data: {
        labels: texts.grades,
        datasets: [{
          data: [0, 0, 0],
          backgroundColor: GRADE_FILLS.slice(),
          borderColor: GRADE_BORDERS.slice(),
          borderWidth: 2,
        }],
      },
      options: {
        responsive: true,
        maintainAspectRatio: false,
        cutout: '60%',
        plugins: {
          legend: {
            position: 'bottom',
            labels: { color: legendInk(), font: { size: 10 }, padding: 12, generateLabels: legendLabels },
          },
          tooltip: { callbacks: { label: tooltipLabel(texts) } },
        },
      },
    };
  }

  function chartsPresent() {
    return Boolean(charts.waterChart && charts.barChart && charts.pieChart);
  }

  function redraw(chart) {
    try {
      chart.update();
    } catch (error) {
      // One chart failing to redraw must not stop the others.
    }
  }

  function updateChart() {
    if (!chartsPresent()) return;
    const result = currentEvaluation();
    charts.waterChart.data.datasets[0].data = result.scores;
    const bars = charts.barChart.data.datasets[0];
    bars.data = result.safety;
    bars.backgroundColor = result.rows.map(function (row) { return CLASS_FILLS[row.safetyClass]; });
    charts.pieChart.data.datasets[0].data = result.grades;
    redraw(charts.waterChart);
    redraw(charts.barChart);
    redraw(charts.pieChart);
  }

  function updateParameterStatus() {
    const evaluation = window.DiagnosisEvaluation;
    const params = evaluation.readParams(document);
    evaluation.evaluate(params).rows.forEach(function (row) {
      const display = displayOf(row.key);
      if (display) display.className = 'param-value ' + row.status;
    });
  }

  function updateValueDisplay() {
    KEYS.forEach(function (key) {
      const slider = sliderOf(key);
      const display = displayOf(key);
      if (slider && display) display.textContent = slider.value;
    });
    updateParameterStatus();
    updateChart();
  }

  function publish() {
    charts.init = initCharts;
    charts.update = updateChart;
    charts.updateValueDisplay = updateValueDisplay;
    charts.updateParameterStatus = updateParameterStatus;
    window.updateValueDisplay = updateValueDisplay;
    window.updateParameterStatus = updateParameterStatus;
    window.updateChart = updateChart;
  }

  function markDone(available) {
    charts.available = available;
    if (app.initStates) app.initStates.charts = true;
  }

  function destroyEarlier() {
    ['waterChart', 'barChart', 'pieChart'].forEach(function (name) {
      const chart = charts[name];
      if (chart && typeof chart.destroy === 'function') {
        try { chart.destroy(); } catch (error) { /* already gone */ }
      }
      charts[name] = null;
    });
  }

  function build(canvas, config) {
    try {
      return new window.Chart(canvas, config);
    } catch (error) {
      (window.logger || console).error('图表创建失败:', error);
      charts.available = false;
      return null;
    }
  }

  function bindSliders() {
    KEYS.forEach(function (key) {
      const slider = sliderOf(key);
      if (slider && window.EventBinder) window.EventBinder.bind(slider, 'input', updateValueDisplay);
      else if (slider) slider.addEventListener('input', updateValueDisplay);
    });
  }

  function drawCharts() {
    markDone(true);
    const texts = TEXTS[language()];
    const canvases = ['water-chart', 'bar-chart', 'pie-chart'].map(function (id) { return document.getElementById(id); });
    if (canvases.some(function (canvas) { return !canvas; })) {
      charts.available = false;
      return;
    }
    destroyEarlier();
    const start = currentEvaluation();
    charts.waterChart = build(canvases[0], radarConfig(texts, start.scores));
    charts.barChart = build(canvases[1], barConfig(texts));
    charts.pieChart = build(canvases[2], doughnutConfig(texts));
    bindSliders();
    updateValueDisplay();
    publish();
  }

  function libraryState() {
    if (window.Chart === undefined) return 'loading';
    return typeof window.Chart === 'function' ? 'ready' : 'broken';
  }

  function initCharts() {
    if (started) return;
    started = true;
    const hasSliders = sliderOf('temp') || sliderOf('ammonia');
    const hasCanvas = ['water-chart', 'bar-chart', 'pie-chart'].some(function (id) { return document.getElementById(id); });
    if (!hasSliders && !hasCanvas) {
      markDone(false);
      return;
    }
    let attempts = 0;
    (function attempt() {
      attempts += 1;
      const state = libraryState();
      if (state === 'ready') return drawCharts();
      if (state === 'broken') return markDone(false);
      if (attempts >= MAX_ATTEMPTS) {
        (window.logger || console).error('Chart.js加载超时，图表功能不可用');
        return markDone(false);
      }
      setTimeout(attempt, RETRY_MS);
    })();
  }

  window.initCharts = initCharts;
  charts.init = initCharts;
  if (app.registry) app.registry.register('initCharts', initCharts);
})();
