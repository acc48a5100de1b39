/*
 * SCADACharts: the wall's three Chart.js charts — the trend of the six 0-100
 * scores over the last 24 samples, a bar per quantity for the latest scores and
 * a pie counting them by grade — and the monitor's history lists, which only
 * grow while the charts exist.
 *
 * Load after scada-config.js and scada-utils.js; uses Chart (the chart
 * library) and ElectricalMetrics (the shared score) when they are present.
 */
(function () {
  'use strict';

  const config = window.SCADA_CONFIG;
  const utils = window.SCADAUtils;
  const T = (zh, en) => utils.text(zh, en);
  const KEYS = config.paramKeys;
  const POINTS = config.maxHistoryPoints;
  const EMPTY_SCORE = 85;
  const PIE_FILLS = ['rgba(76, 175, 80, 0.8)', 'rgba(139, 195, 74, 0.8)', 'rgba(255, 193, 7, 0.8)', 'rgba(244, 67, 54, 0.8)'];

  function normalizePowerScore(key, value) {
    if (window.ElectricalMetrics) return window.ElectricalMetrics.normalizeScadaScore(key, value);
    const number = utils.parseFloatSafe(value);
    return Math.min(100, Math.max(0, number));
  }

  function withOpacity(color, opacity) {
    return color.replace(/,\s*[\d.]+\)$/, ', ' + opacity + ')');
  }

  function names() {
    return KEYS.map(function (key) { return (utils.english ? config.paramNamesEn : config.paramNames)[key]; });
  }

  // 24 hourly labels ending at the current hour: "9:00".
  function hourlyLabels(now) {
    const labels = [];
    for (let back = POINTS - 1; back >= 0; back--) {
      const hour = new Date(now.getTime() - back * 3600000).getHours();
      labels.push(hour + ':00');
    }
    return labels;
  }

  function sampleLabel(date) {
    return date.getHours() + ':' + String(date.getMinutes()).padStart(2, '0');
  }

  function emptyHistory() {
    const history = { timestamps: [] };
    KEYS.forEach(function (key) { history[key] = []; });
    return history;
  }

  function pushCapped(list, value) {
    list.push(value);
    while (list.length > POINTS) list.shift();
  }

  function appendHistory(monitor, sample) {
    // A sample without any reading (a live source before its first sample) is
    // a gap in the history, not a row of zeros.
    if (KEYS.every(function (key) { return sample[key] === null || sample[key] === undefined; })) return;
    KEYS.forEach(function (key) { pushCapped(monitor.historyData[key], utils.parseFloatSafe(sample[key])); });
    const taken = sample.timestamp ? new Date(sample.timestamp) : new Date();
    pushCapped(monitor.historyData.timestamps, sampleLabel(taken));
  }

  // 24 points: the history's scores at the right end, 85 before them. A
  // measured history (a live source's) leaves the places before its first
  // sample empty: nothing was measured there.
  function trendSeries(values, key, measured) {
    const scores = values.slice(-POINTS).map(function (v) { return normalizePowerScore(key, v); });
    const padding = new Array(POINTS - scores.length).fill(measured ? null : EMPTY_SCORE);
    return padding.concat(scores);
  }

  // The trend's labels once its history has filled it; a measured history
  // is labelled by its own sample times from its first sample on.
  function trendLabels(history) {
    if (history.timestamps.length >= POINTS) return history.timestamps.slice(-POINTS);
    if (!history.measured) return null;
    return new Array(POINTS - history.timestamps.length).fill('').concat(history.timestamps);
  }

  function canvasFor(id) {
    const canvas = document.getElementById(id);
    if (!canvas) throw new Error('元素未找到: ' + id);
    return canvas;
  }

  function buildTrend(monitor) {
    const datasets = KEYS.map(function (key, i) {
      return {
        label: names()[i],
        data: trendSeries(monitor.historyData[key], key, monitor.historyData.measured),
        borderColor: config.chartColors[key],
        backgroundColor: withOpacity(config.chartColors[key], 0.1),
        tension: 0.4,
        fill: false,
        pointRadius: 0,
        pointHoverRadius: 4,
      };
    });
    return new window.Chart(canvasFor('trend-chart'), {
      type: 'line',
      data: { labels: trendLabels(monitor.historyData) || hourlyLabels(new Date()), datasets: datasets },
      options: {
        responsive: true,
        maintainAspectRatio: false,
        animation: false,
        interaction: { mode: 'index', axis: 'x', intersect: false },
        plugins: {
          legend: { display: false },
          tooltip: {
            mode: 'index',
            intersect: false,
            callbacks: {
              label: function (context) {
                const y = context.parsed && context.parsed.y;
                return typeof y === 'number' ? context.dataset.label + ': ' + y.toFixed(1) : '';
              },
            },
          },
        },
        scales: {
          x: { grid: { display: false }, ticks: { maxTicksLimit: 12 } },
          y: {
            min: 60,
            max: 120,
            ticks: { stepSize: 10 },
            title: { display: true, text: T('综合评分 (60-120 刻度)', 'Score (60-120 scale)') },
          },
        },
      },
    });
  }

  function buildBar() {
    return new window.Chart(canvasFor('bar-chart'), {
      type: 'bar',
      data: {
        labels: names(),
        datasets: [{
          label: T('安全状态百分比', 'Safety %'),
          data: KEYS.map(function () { return 100; }),
          backgroundColor: KEYS.map(function (key) { return withOpacity(config.chartColors[key], 0.6); }),
          borderColor: KEYS.map(function (key) { return config.chartColors[key]; }),
          borderWidth: 1,
        }],
      },
      options: {
        responsive: true,
        maintainAspectRatio: false,
        plugins: { legend: { display: false } },
        scales: { y: { min: -50, max: 150, ticks: { callback: function (v) { return v + '%'; } } } },
      },
    });
  }

  function buildPie() {
    return new window.Chart(canvasFor('pie-chart'), {
      type: 'pie',
      data: {
        labels: utils.english ? config.gradeLabelsEn : config.gradeLabels,
        datasets: [{ label: T('参数数量', 'Count'), data: [6, 0, 0, 0], backgroundColor: PIE_FILLS, borderWidth: 1 }],
      },
      options: {
        responsive: true,
        maintainAspectRatio: false,
        plugins: { legend: { position: 'right' } },
      },
    });
  }

  function bindLegend(monitor) {
    const legend = document.getElementById('trend-legend');
    if (!legend) return;
    legend.querySelectorAll('input[type="checkbox"]').forEach(function (box) {
      box.addEventListener('change', function () {
        const chart = monitor.charts.trend;
        const index = KEYS.indexOf(box.getAttribute('data-param'));
        if (!chart || index < 0) return;
        chart.data.datasets[index].hidden = !(/** @type {HTMLInputElement} */ (box).checked);
        chart.update('none');
      });
    });
  }

  // App mode draws the chart cards dark: light ticks and grid lines there.
  function applyTheme() {
    if (!document.documentElement.classList.contains('app-client')) return;
    window.Chart.defaults.color = '#cbd5e1';
    window.Chart.defaults.borderColor = 'rgba(255, 255, 255, 0.12)';
  }

  function initCharts(monitor) {
    applyTheme();
    monitor.charts.trend = buildTrend(monitor);
    monitor.charts.bar = buildBar();
    monitor.charts.pie = buildPie();
    bindLegend(monitor);
  }

  // Grade of a score: 90+ excellent, 70+ good, 50+ average, below danger.
  // Scores are rounded to 1e-6 first: the score of power factor 0.95 comes out
  // of floating point as 89.99999999999999 and is meant to be 90.
  function gradeCounts(scores) {
    const counts = [0, 0, 0, 0];
    scores.forEach(function (raw) {
      const score = Math.round(raw * 1e6) / 1e6;
      counts[score >= 90 ? 0 : score >= 70 ? 1 : score >= 50 ? 2 : 3] += 1;
    });
    return counts;
  }

  function sameValues(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }

  // Sets `owner[field]` (a chart's labels or a dataset's data) to `values`;
  // false when they were there already. A new list costs Chart.js less than
  // one changed in place, which it follows element by element.
  function replaceValues(owner, field, values) {
    if (sameValues(owner[field], values)) return false;
    owner[field] = values;
    return true;
  }

  // Each refresh redraws a chart only when something it shows changed, at
  // once and without animation: a wall refreshed all day has no use for a
  // second of easing per chart, and the drawing is most of a refresh.
  function updateCharts(monitor, sample) {
    if (!window.Chart) return;
    appendHistory(monitor, sample);
    const history = monitor.historyData;
    const trend = monitor.charts.trend;
    if (trend) {
      let changed = false;
      const labels = trendLabels(history);
      if (labels) changed = replaceValues(trend.data, 'labels', labels) || changed;
      KEYS.forEach(function (key, i) {
        changed = replaceValues(trend.data.datasets[i], 'data', trendSeries(history[key], key, history.measured)) || changed;
      });
      if (changed) trend.update('none');
    }
    const bar = monitor.charts.bar;
    if (bar) {
      const scores = KEYS.map(function (key) { return normalizePowerScore(key, sample[key]); });
      if (replaceValues(bar.data.datasets[0], 'data', scores)) bar.update('none');
      const pie = monitor.charts.pie;
      if (pie && replaceValues(pie.data.datasets[0], 'data', gradeCounts(scores))) pie.update('none');
    }
  }

  function destroyCharts(monitor) {
    ['trend', 'bar', 'pie'].forEach(function (name) {
      const chart = monitor.charts[name];
      if (chart && typeof chart.destroy === 'function') chart.destroy();
      monitor.charts[name] = null;
    });
  }

  window.SCADACharts = {
    normalizePowerScore: normalizePowerScore,
    emptyHistory: emptyHistory,
    appendHistory: appendHistory,
    gradeCounts: gradeCounts,
    hourlyLabels: hourlyLabels,
    initCharts: initCharts,
    updateCharts: updateCharts,
    destroyCharts: destroyCharts,
  };
})();
