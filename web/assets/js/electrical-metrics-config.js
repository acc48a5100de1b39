/*
 * The one definition of the six power-quality quantities that the diagnosis
 * page and the SCADA wall show: keys, labels in both languages, units, slider
 * ranges, reference bands, report formatting and the 0-100 score.
 * Load after escape-html.js and before the page scripts that use it.
 * Publishes ElectricalMetrics, ELECTRICAL_METRICS_UI and ELECTRICAL_METRICS_CONFIG.
 *
 * The uiKey / scadaKey names come from an older water-quality tool on the same
 * page framework (voltage is "temp"/"temperature", cable temperature is "ph");
 * they are the real element ids and telemetry fields of both pages.
 */
(function (/** @type {Window & typeof globalThis} */ root) {
  'use strict';

  function pair(zh, en) {
    return Object.freeze({ zh: zh, en: en });
  }

  function isEnglish(lang) {
    return lang === 'en';
  }

  function textFor(texts, lang) {
    return isEnglish(lang) ? texts.en : texts.zh;
  }

  function isAbsent(value) {
    return value === null || value === undefined;
  }

  // The report formatter of one metric: the record's own field, else the same
  // metric under its SCADA key (telemetry samples carry those).
  function reportFormatter(field, scadaKey, format) {
    return function formatReportValue(params) {
      const record = params || {};
      const value = isAbsent(record[field]) ? record[scadaKey] : record[field];
      return format(value);
    };
  }

  function fixed(digits, suffix) {
    return function (value) {
      return Number(value).toFixed(digits) + suffix;
    };
  }

  function unchanged(suffix) {
    return function (value) {
      return String(value) + suffix;
    };
  }

  /** @returns {ElectricalMetric} */
  function metric(spec) {
    /** @type {ElectricalMetric} */
    const record = {
      id: spec.id,
      uiKey: spec.uiKey,
      scadaKey: spec.scadaKey,
      name: spec.name,
      labelWithUnit: spec.labelWithUnit,
      unit: spec.unit,
      slider: Object.freeze(spec.slider),
      scadaRange: Object.freeze(spec.scadaRange),
      rangeLabels: pair(spec.rangeLabels, spec.rangeLabels),
      scadaRangeLabel: pair(spec.scadaRangeLabel, spec.scadaRangeLabel),
      formatReportValue: reportFormatter(spec.field, spec.scadaKey, spec.format),
    };
    if (spec.lKeyConc) record.lKeyConc = spec.lKeyConc;
    return Object.freeze(record);
  }

  const METRICS = Object.freeze([
    metric({
      id: 'voltage', uiKey: 'temp', scadaKey: 'temperature', field: 'voltage',
      name: pair('三相电压', 'Voltage'), labelWithUnit: pair('三相电压 (V)', 'Voltage (V)'), unit: 'V',
      slider: { min: 180, max: 260, step: 1, default: 220 }, rangeLabels: Object.freeze(['180 V', '260 V']),
      scadaRange: { min: 198, max: 242, reverse: false }, scadaRangeLabel: '198-242 V',
      format: unchanged(' V'),
    }),
    metric({
      id: 'frequency', uiKey: 'ammonia', scadaKey: 'ammonia', field: 'frequency', lKeyConc: 'ammoniaConc',
      name: pair('频率', 'Frequency'), labelWithUnit: pair('频率 (Hz)', 'Frequency (Hz)'), unit: 'Hz',
      slider: { min: 49, max: 51, step: 0.01, default: 50 }, rangeLabels: Object.freeze(['49 Hz', '51 Hz']),
      scadaRange: { min: 49.8, max: 50.2, reverse: false }, scadaRangeLabel: '49.8-50.2 Hz',
      format: fixed(2, ' Hz'),
    }),
    metric({
      id: 'power_factor', uiKey: 'salinity', scadaKey: 'salinity', field: 'powerFactor',
      name: pair('功率因数', 'Power factor'), labelWithUnit: pair('功率因数 cosφ', 'Power factor cosφ'), unit: '',
      slider: { min: 0.84, max: 1.0, step: 0.01, default: 0.92 }, rangeLabels: Object.freeze(['0.84', '1.00']),
      scadaRange: { min: 0.9, max: 1.0, reverse: false }, scadaRangeLabel: '≥0.90',
      format: fixed(2, ''),
    }),
    metric({
      id: 'thd', uiKey: 'alkalinity', scadaKey: 'alkalinity', field: 'thd',
      name: pair('谐波 THD', 'THD'), labelWithUnit: pair('谐波畸变率 THD (%)', 'THD (%)'), unit: '%',
      slider: { min: 0, max: 6, step: 0.1, default: 3 }, rangeLabels: Object.freeze(['0%', '6%']),
      scadaRange: { min: 0, max: 5, reverse: true }, scadaRangeLabel: '≤5%',
      format: fixed(1, '%'),
    }),
    metric({
      id: 'unbalance', uiKey: 'oxygen', scadaKey: 'oxygen', field: 'unbalance',
      name: pair('三相不平衡度', 'Unbalance'), labelWithUnit: pair('三相不平衡度 (%)', 'Unbalance (%)'), unit: '%',
      slider: { min: 0, max: 3, step: 0.1, default: 1.5 }, rangeLabels: Object.freeze(['0%', '3%']),
      scadaRange: { min: 0, max: 2, reverse: true }, scadaRangeLabel: '≤2%',
      format: fixed(1, '%'),
    }),
    metric({
      id: 'cable_temp', uiKey: 'ph', scadaKey: 'ph', field: 'cableTemp',
      name: pair('线缆温度', 'Cable temp.'), labelWithUnit: pair('线缆/母线温度 (°C)', 'Cable/bus temp. (°C)'), unit: '°C',
      slider: { min: 25, max: 65, step: 1, default: 45 }, rangeLabels: Object.freeze(['25°C', '65°C']),
      scadaRange: { min: 25, max: 70, reverse: false }, scadaRangeLabel: '≤70°C',
      format: unchanged('°C'),
    }),
  ]);

  function indexBy(field) {
    /** @type {Record<string, ElectricalMetric>} */
    const map = {};
    METRICS.forEach(function (m) { map[m[field]] = m; });
    return Object.freeze(map);
  }

  const byUiKey = indexBy('uiKey');
  const byScadaKey = indexBy('scadaKey');

  function quantity(id, name, unit, limits) {
    return Object.freeze(Object.assign({ id: id, name: name, unit: unit }, limits));
  }

  // Configuration shape for further consumers; the pages read METRICS.
  const ELECTRICAL_METRICS_CONFIG = Object.freeze({
    voltage: quantity('v_phase', '三相电压', 'V', { normalMin: 198, normalMax: 242 }),
    current: quantity('i_phase', '三相电流', 'A', { maxThreshold: 100 }),
    active_power: quantity('p_active', '有功功率', 'kW', {}),
    power_factor: quantity('pf', '功率因数', '', { normalMin: 0.9, penaltyMin: 0.85 }),
    cable_temp: quantity('t_cable', '线缆温度', '°C', { alarmMax: 85 }),
    frequency: quantity('f_grid', '频率', 'Hz', { normalMin: 49.8, normalMax: 50.2 }),
    thd: quantity('thd', '谐波 THD', '%', { maxThreshold: 5 }),
    unbalance: quantity('v_unbal', '三相不平衡度', '%', { maxThreshold: 2 }),
  });

  function clampScore(score) {
    return Math.min(100, Math.max(0, score));
  }

  // Numbers and numeric texts (telemetry samples carry texts); anything else is NaN.
  function toNumber(value) {
    if (typeof value === 'number') return value;
    if (typeof value === 'string' && value.trim() !== '') return Number(value);
    return NaN;
  }

  function voltageScore(v) {
    const centre = 220;
    const halfSpan = 22;
    if (v >= 198 && v <= 242) return 100 - 10 * Math.abs(v - centre) / halfSpan;
    const d = v < 198 ? 198 - v : v - 242;
    return 85 - 50 * d / halfSpan;
  }

  function frequencyScore(v) {
    const offset = Math.abs(v - 50);
    if (v >= 49.8 && v <= 50.2) return 100 - 10 * offset / 0.2;
    return 85 - 40 * (offset - 0.2) / 0.5;
  }

  function powerFactorScore(v) {
    if (v >= 1.0) return 100;
    if (v >= 0.9) return 80 + 20 * (v - 0.9) / 0.1;
    if (v <= 0.7) return 50 * v / 0.7;
    return 50 + 30 * (v - 0.7) / 0.2;
  }

  function cableTempScore(v) {
    if (v <= 25) return 100;
    if (v <= 70) return 100 - 10 * (v - 25) / 45;
    return 90 - 90 * (v - 70) / 25;
  }

  // Lower is better; the band starts at zero.
  function reverseScore(v, range) {
    if (v <= range.min) return 100;
    if (v <= range.max) return 100 - 20 * v / range.max;
    return 80 - 80 * (v - range.max) / range.max;
  }

  function linearScore(v, range) {
    if (v <= range.min) return 0;
    if (v >= range.max) return 100;
    return 100 * (v - range.min) / (range.max - range.min);
  }

  const SCORE_RULES = {
    temperature: voltageScore,
    ammonia: frequencyScore,
    salinity: powerFactorScore,
    ph: cableTempScore,
  };

  function normalizeScadaScore(scadaKey, value) {
    const m = Object.prototype.hasOwnProperty.call(byScadaKey, scadaKey) ? byScadaKey[scadaKey] : null;
    const v = toNumber(value);
    if (!m || Number.isNaN(v)) return 50;
    const rule = SCORE_RULES[scadaKey];
    if (rule) return clampScore(rule(v));
    if (m.scadaRange.reverse) return clampScore(reverseScore(v, m.scadaRange));
    return clampScore(linearScore(v, m.scadaRange));
  }

  function metricByUiKey(uiKey) {
    return Object.prototype.hasOwnProperty.call(byUiKey, uiKey) ? byUiKey[uiKey] : null;
  }

  function normalizeUiScore(uiKey, value) {
    const m = metricByUiKey(uiKey);
    return m ? normalizeScadaScore(m.scadaKey, value) : 50;
  }

  function getUiLabel(uiKey, lang) {
    const m = metricByUiKey(uiKey);
    return m ? textFor(m.name, lang) : uiKey;
  }

  function getUiLabelsForLang(lang) {
    /** @type {Record<string, string>} */
    const labels = {};
    METRICS.forEach(function (m) {
      labels[m.uiKey] = textFor(m.name, lang);
      if (m.lKeyConc) labels[m.lKeyConc] = textFor(m.name, lang);
    });
    return labels;
  }

  function hydrateL(L) {
    if (!L) return;
    if (L.zh) Object.assign(L.zh, getUiLabelsForLang('zh'));
    if (L.en) Object.assign(L.en, getUiLabelsForLang('en'));
  }

  function applyWaterAnalysisLabels(lang) {
    const doc = root.document;
    if (!doc) return;
    METRICS.forEach(function (m) {
      const slider = doc.getElementById(m.uiKey + '-slider');
      const block = slider && slider.closest('.param-control');
      if (!block) return;
      const name = block.querySelector('.param-name');
      if (name) name.textContent = textFor(m.labelWithUnit, lang);
      const ends = block.querySelectorAll('.range-labels span');
      if (ends.length >= 2) {
        const labels = textFor(m.rangeLabels, lang);
        ends[0].textContent = labels[0];
        ends[1].textContent = labels[1];
      }
    });
  }

  const escapeHtml = root.escapeHtml;

  function buildParamsReportHtml(lang, params) {
    const items = METRICS.map(function (m) {
      return '<div class="param-item"><span class="param-label">' + escapeHtml(textFor(m.name, lang)) +
        '</span><span class="param-value">' + escapeHtml(m.formatReportValue(params)) + '</span></div>';
    });
    return '<div class="params-grid">' + items.join('') + '</div>';
  }

  function applyToScadaConfig(cfg) {
    if (!cfg) return;
    METRICS.forEach(function (m) {
      const key = m.scadaKey;
      cfg.paramNames[key] = m.name.zh;
      cfg.paramNamesEn[key] = m.name.en;
      cfg.paramUnits[key] = m.unit;
      cfg.paramRangeLabels[key] = m.scadaRangeLabel.zh;
      cfg.paramRangeLabelsEn[key] = m.scadaRangeLabel.en;
      cfg.paramRanges[key] = { min: m.scadaRange.min, max: m.scadaRange.max, reverse: m.scadaRange.reverse };
    });
  }

  const ElectricalMetrics = Object.freeze({
    METRICS: METRICS,
    byUiKey: byUiKey,
    byScadaKey: byScadaKey,
    getUiLabel: getUiLabel,
    getUiLabelsForLang: getUiLabelsForLang,
    hydrateL: hydrateL,
    applyWaterAnalysisLabels: applyWaterAnalysisLabels,
    buildParamsReportHtml: buildParamsReportHtml,
    applyToScadaConfig: applyToScadaConfig,
    normalizeScadaScore: normalizeScadaScore,
    normalizeUiScore: normalizeUiScore,
    clampScore: clampScore,
  });

  root.ElectricalMetrics = ElectricalMetrics;
  root.ELECTRICAL_METRICS_UI = METRICS;
  root.ELECTRICAL_METRICS_CONFIG = ELECTRICAL_METRICS_CONFIG;
  if (typeof module === 'object' && module && module.exports) module.exports = ElectricalMetrics;
})(/** @type {Window & typeof globalThis} */ (typeof window !== 'undefined' ? window : globalThis));
