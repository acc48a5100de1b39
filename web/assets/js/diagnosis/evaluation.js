/*
 * The diagnosis page's local evaluation: reading the six sliders into a
 * power-parameter record, the status of each value, its safety percentage
 * (position within its safety band), its 0-100 score and the grade counts.
 * Runs on every slider movement and needs no network.
 * Load after utils.js (validateNumber) and electrical-metrics-config.js.
 * Publishes DiagnosisEvaluation.
 */
(function () {
  'use strict';

  // Record field, slider key, default and bounds, in metric order.
  const FIELDS = [
    { field: 'voltage', key: 'temp', defaultValue: 220, min: 180, max: 260 },
    { field: 'frequency', key: 'ammonia', defaultValue: 50, min: 49, max: 51 },
    { field: 'powerFactor', key: 'salinity', defaultValue: 0.92, min: 0.84, max: 1.0 },
    { field: 'thd', key: 'alkalinity', defaultValue: 3, min: 0, max: 6 },
    { field: 'unbalance', key: 'oxygen', defaultValue: 1.5, min: 0, max: 3 },
    { field: 'cableTemp', key: 'ph', defaultValue: 45, min: 25, max: 65 },
  ];

  // Status standards per slider key.
  const STANDARDS = {
    temp: { low: 180, normalMin: 198, normalMax: 242, high: 260 },
    ammonia: { low: 49.5, normalMin: 49.8, normalMax: 50.2, high: 50.5 },
    salinity: { low: 0.85, normalMin: 0.9, normalMax: 1.0, high: 1.0 },
    alkalinity: { low: 0, normalMin: 0, normalMax: 5, high: 15 },
    oxygen: { low: 0, normalMin: 0, normalMax: 2, high: 5 },
    ph: { low: 25, normalMin: 25, normalMax: 70, high: 85 },
  };

  // Bands of the safety percentage.
  const SAFETY_BANDS = {
    temp: { min: 198, max: 242 },
    ammonia: { min: 49.8, max: 50.2 },
    salinity: { min: 0.9, max: 1.0 },
    alkalinity: { min: 0, max: 5 },
    oxygen: { min: 0, max: 2 },
    ph: { min: 25, max: 70 },
  };

  const EXCELLENT_SCORE = 90;
  const FAIR_SCORE = 50;

  function validate(value, entry) {
    const check = window.validateNumber || fallbackValidate;
    return check(value, entry.defaultValue, entry.min, entry.max);
  }

  function fallbackValidate(value, defaultValue, min, max) {
    const number = parseFloat(value);
    return isNaN(number) || number < min || number > max ? defaultValue : number;
  }

  // The record from slider texts keyed by slider key ({ temp: "220", ... }).
  function paramsFromValues(values) {
    const params = {};
    FIELDS.forEach(function (entry) {
      params[entry.field] = validate(values ? values[entry.key] : undefined, entry);
    });
    return params;
  }

  function readSliderValues(doc) {
    const values = {};
    FIELDS.forEach(function (entry) {
      const slider = (doc || document).getElementById(entry.key + '-slider');
      values[entry.key] = slider ? slider.value : undefined;
    });
    return values;
  }

  function readParams(doc) {
    return paramsFromValues(readSliderValues(doc));
  }

  function statusOf(key, value) {
    const standard = STANDARDS[key];
    if (!standard) return 'normal';
    if (value < standard.normalMin) return value < standard.low ? 'low' : 'warning';
    if (value > standard.normalMax) return value > standard.high ? 'high' : 'warning';
    return 'normal';
  }

  // Position of the value within its band in percent; below 0 or above 100 outside it.
  function safetyPercent(key, value) {
    const band = SAFETY_BANDS[key];
    const span = band.max - band.min;
    if (value < band.min) return (value - band.min) / span * 100;
    if (value > band.max) return (value - band.max) / span * 100 + 100;
    return (value - band.min) / span * 100;
  }

  // The four classes of the bar colours.
  function safetyClass(percent) {
    if (percent < 0) return 'below';
    if (percent <= 80) return 'safe';
    if (percent <= 100) return 'near';
    return 'over';
  }

  function scoreOf(key, value) {
    return window.ElectricalMetrics.normalizeUiScore(key, value);
  }

  // Counts of excellent, fair and risk scores, in that order.
  function gradeCounts(scores) {
    const counts = [0, 0, 0];
    scores.forEach(function (score) {
      if (score >= EXCELLENT_SCORE) counts[0] += 1;
      else if (score >= FAIR_SCORE) counts[1] += 1;
      else counts[2] += 1;
    });
    return counts;
  }

  // Everything the page shows for one record, in metric order.
  function evaluate(params) {
    const rows = FIELDS.map(function (entry) {
      const value = params[entry.field];
      const percent = safetyPercent(entry.key, value);
      return {
        key: entry.key,
        value: value,
        status: statusOf(entry.key, value),
        score: scoreOf(entry.key, value),
        safety: percent,
        safetyClass: safetyClass(percent),
      };
    });
    return {
      rows: rows,
      scores: rows.map(function (row) { return row.score; }),
      safety: rows.map(function (row) { return row.safety; }),
      grades: gradeCounts(rows.map(function (row) { return row.score; })),
    };
  }

  window.DiagnosisEvaluation = {
    FIELDS: FIELDS,
    STANDARDS: STANDARDS,
    SAFETY_BANDS: SAFETY_BANDS,
    paramsFromValues: paramsFromValues,
    readSliderValues: readSliderValues,
    readParams: readParams,
    statusOf: statusOf,
    safetyPercent: safetyPercent,
    safetyClass: safetyClass,
    gradeCounts: gradeCounts,
    evaluate: evaluate,
  };
})();
