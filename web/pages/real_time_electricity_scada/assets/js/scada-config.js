/*
 * SCADA_CONFIG: the SCADA wall's settings record — history and alarm lengths,
 * timers, site names, alarm-level colours, chart colours, grade labels and the
 * AI button markup — plus the six quantities' names, units, reference texts and
 * bands, which the shared metric module writes in right after the record exists.
 *
 * Load first of the SCADA scripts, after ../../assets/js/electrical-metrics-config.js.
 * Every per-quantity map is keyed by the telemetry field names, in this order:
 * temperature (voltage), ammonia (frequency), salinity (power factor),
 * alkalinity (THD), oxygen (unbalance), ph (cable temperature).
 */
(function () {
  'use strict';

  const SCADA_CONFIG = {
    maxHistoryPoints: 24,
    maxAlerts: 10,
    dataFetchInterval: 30000,
    requestDebounce: 2000,
    aiRequestTimeout: 60000,
    maxChartRetries: 3,

    paramRanges: {
      temperature: { min: 198, max: 242, reverse: false },
      ammonia: { min: 49.8, max: 50.2, reverse: false },
      salinity: { min: 0.9, max: 1.0, reverse: false },
      alkalinity: { min: 0, max: 5, reverse: true },
      oxygen: { min: 0, max: 2, reverse: true },
      ph: { min: 25, max: 70, reverse: false },
    },
    paramRangeLabels: {
      temperature: '198-242 V', ammonia: '49.8-50.2 Hz', salinity: '≥0.90',
      alkalinity: '≤5%', oxygen: '≤2%', ph: '≤70°C',
    },
    paramRangeLabelsEn: {
      temperature: '198-242 V', ammonia: '49.8-50.2 Hz', salinity: '≥0.90',
      alkalinity: '≤5%', oxygen: '≤2%', ph: '≤70°C',
    },
    paramNames: {
      temperature: '三相电压', ammonia: '频率', salinity: '功率因数',
      alkalinity: '谐波 THD', oxygen: '三相不平衡度', ph: '线缆温度',
    },
    paramNamesEn: {
      temperature: 'Voltage', ammonia: 'Frequency', salinity: 'Power factor',
      alkalinity: 'THD', oxygen: 'Unbalance', ph: 'Cable temp.',
    },
    paramUnits: {
      temperature: 'V', ammonia: 'Hz', salinity: '', alkalinity: '%', oxygen: '%', ph: '°C',
    },

    scenes: {
      park: '园区配电房', factory: '工业厂房', substation: '变电站/开闭所', datacenter: '数据中心/UPS',
    },
    scenesEn: {
      park: 'Park distribution room', factory: 'Industrial plant', substation: 'Substation',
      datacenter: 'Data center / UPS',
    },

    alertLevels: {
      critical: { icon: '🔴', color: '#f44336', background: '#ffebee' },
      warning: { icon: '🟡', color: '#ff9800', background: '#fff3e0' },
      info: { icon: '🟢', color: '#4CAF50', background: '#e8f5e9' },
    },

    // Opaque line colours; fills use the same colours at lower opacity.
    chartColors: {
      temperature: 'rgba(255, 99, 132, 1)',
      ammonia: 'rgba(255, 206, 86, 1)',
      salinity: 'rgba(153, 102, 255, 1)',
      alkalinity: 'rgba(255, 159, 64, 1)',
      oxygen: 'rgba(75, 192, 192, 1)',
      ph: 'rgba(54, 162, 235, 1)',
    },

    gradeLabels: ['优秀', '良好', '一般', '危险'],
    gradeLabelsEn: ['Excellent', 'Good', 'Average', 'Danger'],

    aiButtons: {
      analyze: {
        zh: '<i class="fas fa-brain"></i> AI 电能质量分析',
        en: '<i class="fas fa-brain"></i> AI PQ Analysis',
      },
      suggest: {
        zh: '<i class="fas fa-lightbulb"></i> 获取运维建议',
        en: '<i class="fas fa-lightbulb"></i> O&amp;M Suggestions',
      },
    },
  };

  // The quantity order every per-quantity loop follows.
  SCADA_CONFIG.paramKeys = ['temperature', 'ammonia', 'salinity', 'alkalinity', 'oxygen', 'ph'];

  if (window.ElectricalMetrics) window.ElectricalMetrics.applyToScadaConfig(SCADA_CONFIG);

  window.SCADA_CONFIG = SCADA_CONFIG;
})();
