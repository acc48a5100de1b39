// The shared metric model of the power tools: keys and labels, the 0-100
// score on both sides of every band, the report grid, and the label and SCADA
// configuration helpers, loaded into a page as the pages load it.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain } = require('../helpers/load-page.js');

const SCRIPT = 'assets/js/electrical-metrics-config.js';

async function openMetrics(body = '', lang = 'zh-CN') {
  return loadPage({
    url: 'quorvex://localhost/pages/electricity-analysis.html',
    body,
    lang,
    scripts: ['assets/js/escape-html.js', SCRIPT],
  });
}

let page;
let EM;
test.before(async () => {
  page = await openMetrics();
  EM = page.window.ElectricalMetrics;
});
test.after(() => page.close());

const round2 = (x) => Math.round(x * 100) / 100;

test('six metrics in the fixed order with their legacy keys, and the two indexes', () => {
  assert.deepEqual(plain(EM.METRICS.map((m) => [m.id, m.uiKey, m.scadaKey, m.unit])), [
    ['voltage', 'temp', 'temperature', 'V'],
    ['frequency', 'ammonia', 'ammonia', 'Hz'],
    ['power_factor', 'salinity', 'salinity', ''],
    ['thd', 'alkalinity', 'alkalinity', '%'],
    ['unbalance', 'oxygen', 'oxygen', '%'],
    ['cable_temp', 'ph', 'ph', '°C'],
  ]);
  for (const m of EM.METRICS) {
    assert.equal(EM.byUiKey[m.uiKey], m);
    assert.equal(EM.byScadaKey[m.scadaKey], m);
  }
  assert.equal(page.window.ELECTRICAL_METRICS_UI, EM.METRICS);
  assert.equal(EM.byUiKey.ammonia.lKeyConc, 'ammoniaConc');
});

test('the tables cannot be changed at run time', () => {
  const { window } = page;
  const voltage = EM.METRICS[0];
  assert.ok(window.Object.isFrozen(EM.METRICS));
  assert.ok(
    window.Object.isFrozen(voltage) &&
      window.Object.isFrozen(voltage.slider) &&
      window.Object.isFrozen(voltage.scadaRange),
  );
  assert.ok(window.Object.isFrozen(window.ELECTRICAL_METRICS_CONFIG));
  assert.ok(window.Object.isFrozen(window.ELECTRICAL_METRICS_CONFIG.voltage));
  window.eval(
    'try { ElectricalMetrics.METRICS[0].slider.min = 0; ELECTRICAL_METRICS_CONFIG.thd.maxThreshold = 9; } catch (e) {}',
  );
  assert.equal(voltage.slider.min, 180);
  assert.equal(window.ELECTRICAL_METRICS_CONFIG.thd.maxThreshold, 5);
});

test('slider ranges, defaults, end labels and reference bands', () => {
  assert.deepEqual(
    plain(EM.METRICS.map((m) => [m.slider, m.rangeLabels.zh, m.rangeLabels.en, m.scadaRange, m.scadaRangeLabel.en])),
    [
      [
        { min: 180, max: 260, step: 1, default: 220 },
        ['180 V', '260 V'],
        ['180 V', '260 V'],
        { min: 198, max: 242, reverse: false },
        '198-242 V',
      ],
      [
        { min: 49, max: 51, step: 0.01, default: 50 },
        ['49 Hz', '51 Hz'],
        ['49 Hz', '51 Hz'],
        { min: 49.8, max: 50.2, reverse: false },
        '49.8-50.2 Hz',
      ],
      [
        { min: 0.84, max: 1, step: 0.01, default: 0.92 },
        ['0.84', '1.00'],
        ['0.84', '1.00'],
        { min: 0.9, max: 1, reverse: false },
        '≥0.90',
      ],
      [{ min: 0, max: 6, step: 0.1, default: 3 }, ['0%', '6%'], ['0%', '6%'], { min: 0, max: 5, reverse: true }, '≤5%'],
      [
        { min: 0, max: 3, step: 0.1, default: 1.5 },
        ['0%', '3%'],
        ['0%', '3%'],
        { min: 0, max: 2, reverse: true },
        '≤2%',
      ],
      [
        { min: 25, max: 65, step: 1, default: 45 },
        ['25°C', '65°C'],
        ['25°C', '65°C'],
        { min: 25, max: 70, reverse: false },
        '≤70°C',
      ],
    ],
  );
});

// [scadaKey, value, score rounded to two decimals]
const SCORES = [
  // voltage: edges of the band from both sides, the slider ends
  ['temperature', 220, 100],
  ['temperature', 198, 90],
  ['temperature', 197.9, 84.77],
  ['temperature', 197, 82.73],
  ['temperature', 242, 90],
  ['temperature', 242.1, 84.77],
  ['temperature', 180, 44.09],
  ['temperature', 260, 44.09],
  ['temperature', 100, 0],
  // frequency
  ['ammonia', 50, 100],
  ['ammonia', 49.8, 90],
  ['ammonia', 49.79, 84.2],
  ['ammonia', 50.2, 90],
  ['ammonia', 50.21, 84.2],
  ['ammonia', 49.5, 61],
  ['ammonia', 49, 21],
  ['ammonia', 51, 21],
  ['ammonia', 45, 0],
  // power factor
  ['salinity', 1.2, 100],
  ['salinity', 1.0, 100],
  ['salinity', 0.95, 90],
  ['salinity', 0.92, 84],
  ['salinity', 0.9, 80],
  ['salinity', 0.89, 78.5],
  ['salinity', 0.84, 71],
  ['salinity', 0.7, 50],
  ['salinity', 0.35, 25],
  ['salinity', 0, 0],
  // THD and unbalance: lower is better
  ['alkalinity', 0, 100],
  ['alkalinity', -1, 100],
  ['alkalinity', 3, 88],
  ['alkalinity', 5, 80],
  ['alkalinity', 5.1, 78.4],
  ['alkalinity', 6, 64],
  ['alkalinity', 10, 0],
  ['alkalinity', 20, 0],
  ['oxygen', 0, 100],
  ['oxygen', 1.5, 85],
  ['oxygen', 2, 80],
  ['oxygen', 2.1, 76],
  ['oxygen', 3, 40],
  ['oxygen', 4, 0],
  // cable temperature
  ['ph', 20, 100],
  ['ph', 25, 100],
  ['ph', 45, 95.56],
  ['ph', 65, 91.11],
  ['ph', 70, 90],
  ['ph', 71, 86.4],
  ['ph', 85, 36],
  ['ph', 95, 0],
  ['ph', 120, 0],
  // numeric texts as telemetry carries them; anything else scores 50
  ['temperature', '220', 100],
  ['ammonia', '50.00', 100],
  ['temperature', 'abc', 50],
  ['temperature', '', 50],
  ['temperature', null, 50],
  ['temperature', undefined, 50],
  ['temperature', NaN, 50],
  ['nitrite', 10, 50],
];

test('the 0-100 score of every band from both sides', () => {
  for (const [key, value, expected] of SCORES) {
    assert.equal(round2(EM.normalizeScadaScore(key, value)), expected, `${key} ${String(value)}`);
  }
});

test('the score by uiKey matches the score by scadaKey; unknown keys give 50', () => {
  assert.equal(EM.normalizeUiScore('temp', '220'), 100);
  assert.equal(EM.normalizeUiScore('temp', 'two hundred'), 50);
  assert.equal(EM.normalizeUiScore('voltage', 220), 50, 'the id is not a uiKey');
  assert.equal(EM.normalizeUiScore('toString', 220), 50, 'inherited names are no keys');
  for (const m of EM.METRICS) {
    assert.equal(EM.normalizeUiScore(m.uiKey, m.slider.min), EM.normalizeScadaScore(m.scadaKey, m.slider.min));
  }
  assert.deepEqual(
    plain(EM.METRICS.map((m) => round2(EM.normalizeUiScore(m.uiKey, m.slider.default)))),
    [100, 100, 84, 88, 85, 95.56],
  );
});

test('scores are clamped, not rounded', () => {
  assert.deepEqual([EM.clampScore(-3), EM.clampScore(140), EM.clampScore(42.123)], [0, 100, 42.123]);
  assert.equal(EM.normalizeScadaScore('temperature', 197), 85 - 50 / 22);
});

test('labels in both languages; any language but "en" is Chinese', () => {
  assert.equal(EM.getUiLabel('temp', 'en'), 'Voltage');
  assert.equal(EM.getUiLabel('temp', 'fr'), '三相电压');
  assert.equal(EM.getUiLabel('ph', undefined), '线缆温度');
  assert.equal(EM.getUiLabel('nitrite', 'en'), 'nitrite');
  assert.deepEqual(plain(EM.getUiLabelsForLang('en')), {
    temp: 'Voltage',
    ammonia: 'Frequency',
    ammoniaConc: 'Frequency',
    salinity: 'Power factor',
    alkalinity: 'THD',
    oxygen: 'Unbalance',
    ph: 'Cable temp.',
  });
  assert.equal(EM.getUiLabelsForLang('zh').alkalinity, '谐波 THD');
  assert.deepEqual(plain(EM.METRICS.map((m) => m.labelWithUnit)), [
    { zh: '三相电压 (V)', en: 'Voltage (V)' },
    { zh: '频率 (Hz)', en: 'Frequency (Hz)' },
    { zh: '功率因数 cosφ', en: 'Power factor cosφ' },
    { zh: '谐波畸变率 THD (%)', en: 'THD (%)' },
    { zh: '三相不平衡度 (%)', en: 'Unbalance (%)' },
    { zh: '线缆/母线温度 (°C)', en: 'Cable/bus temp. (°C)' },
  ]);
});

test('hydrateL fills the tables present and keeps their other texts', () => {
  const L = { zh: { title: '诊断' }, en: { title: 'Diagnosis', temp: 'old' } };
  EM.hydrateL(L);
  assert.equal(L.zh.title, '诊断');
  assert.equal(L.zh.ammoniaConc, '频率');
  assert.equal(L.en.temp, 'Voltage');
  const onlyEnglish = { en: {} };
  EM.hydrateL(onlyEnglish);
  assert.deepEqual(Object.keys(onlyEnglish), ['en']);
  assert.doesNotThrow(() => EM.hydrateL(undefined));
});

test('report values for slider defaults and for a telemetry sample', () => {
  const values = (params) => plain(EM.METRICS.map((m) => m.formatReportValue(params)));
  assert.deepEqual(values({ voltage: 220, frequency: 50, powerFactor: 0.92, thd: 3, unbalance: 1.5, cableTemp: 45 }), [
    '220 V',
    '50.00 Hz',
    '0.92',
    '3.0%',
    '1.5%',
    '45°C',
  ]);
  assert.deepEqual(
    values({ temperature: '221.4', ammonia: '49.9', salinity: '0.953', alkalinity: '2.46', oxygen: '0.8', ph: '52.3' }),
    ['221.4 V', '49.90 Hz', '0.95', '2.5%', '0.8%', '52.3°C'],
  );
  assert.equal(
    EM.byUiKey.temp.formatReportValue({ voltage: null, temperature: 230 }),
    '230 V',
    'null falls back to the SCADA key',
  );
  assert.equal(EM.byUiKey.temp.formatReportValue({ voltage: 0, temperature: 230 }), '0 V', '0 is a value');
});

test('the report grid: one item per metric in order, texts escaped', () => {
  const host = page.document.createElement('div');
  host.innerHTML = EM.buildParamsReportHtml('en', {
    voltage: '<b>1</b>',
    frequency: 50,
    powerFactor: 1,
    thd: 0,
    unbalance: 0,
    cableTemp: 30,
  });
  const grid = host.firstElementChild;
  assert.equal(grid.className, 'params-grid');
  const items = [...grid.querySelectorAll(':scope > div.param-item')];
  assert.deepEqual(
    items.map((item) => [
      item.querySelector('.param-label').textContent,
      item.querySelector('.param-value').textContent,
    ]),
    [
      ['Voltage', '<b>1</b> V'],
      ['Frequency', '50.00 Hz'],
      ['Power factor', '1.00'],
      ['THD', '0.0%'],
      ['Unbalance', '0.0%'],
      ['Cable temp.', '30°C'],
    ],
  );
  assert.equal(host.querySelector('b'), null);
  assert.match(EM.buildParamsReportHtml('zh', {}), /三相电压/);
});

test('the English labels replace the static slider texts; blocks missing are skipped', async () => {
  const block = (key) => `<div class="param-control"><div class="param-name">x</div>
    <input type="range" id="${key}-slider"><div class="range-labels"><span>a</span><span>b</span></div></div>`;
  const body =
    block('temp') +
    block('salinity') +
    '<div class="param-control"><div class="param-name">keep</div><input type="range" id="ph-slider"><div class="range-labels"><span>only</span></div></div>';
  const en = await openMetrics(body, 'en');
  en.window.ElectricalMetrics.applyWaterAnalysisLabels('en');
  const texts = [...en.document.querySelectorAll('.param-control')].map((c) => [
    c.querySelector('.param-name').textContent,
    ...[...c.querySelectorAll('.range-labels span')].map((s) => s.textContent),
  ]);
  assert.deepEqual(texts, [
    ['Voltage (V)', '180 V', '260 V'],
    ['Power factor cosφ', '0.84', '1.00'],
    ['Cable/bus temp. (°C)', 'only'],
  ]);
  en.close();
});

test('the SCADA configuration gets names, units, labels and a copy of every band', () => {
  const cfg = {
    paramNames: {},
    paramNamesEn: {},
    paramUnits: {},
    paramRangeLabels: {},
    paramRangeLabelsEn: {},
    paramRanges: {},
  };
  EM.applyToScadaConfig(cfg);
  assert.deepEqual(Object.keys(cfg.paramNames), ['temperature', 'ammonia', 'salinity', 'alkalinity', 'oxygen', 'ph']);
  assert.equal(cfg.paramNames.alkalinity, '谐波 THD');
  assert.equal(cfg.paramNamesEn.ph, 'Cable temp.');
  assert.equal(cfg.paramUnits.salinity, '');
  assert.equal(cfg.paramRangeLabelsEn.salinity, '≥0.90');
  assert.deepEqual(plain(cfg.paramRanges.oxygen), { min: 0, max: 2, reverse: true });
  cfg.paramRanges.oxygen.max = 9;
  assert.equal(EM.byScadaKey.oxygen.scadaRange.max, 2, 'the band is copied');
  assert.doesNotThrow(() => EM.applyToScadaConfig(null));
});

test('the configuration record of eight quantities', () => {
  const cfg = plain(page.window.ELECTRICAL_METRICS_CONFIG);
  assert.deepEqual(Object.keys(cfg), [
    'voltage',
    'current',
    'active_power',
    'power_factor',
    'cable_temp',
    'frequency',
    'thd',
    'unbalance',
  ]);
  assert.deepEqual(cfg.voltage, { id: 'v_phase', name: '三相电压', unit: 'V', normalMin: 198, normalMax: 242 });
  assert.deepEqual(cfg.active_power, { id: 'p_active', name: '有功功率', unit: 'kW' });
  assert.deepEqual(cfg.power_factor, { id: 'pf', name: '功率因数', unit: '', normalMin: 0.9, penaltyMin: 0.85 });
  assert.deepEqual(cfg.cable_temp, { id: 't_cable', name: '线缆温度', unit: '°C', alarmMax: 85 });
  assert.deepEqual([cfg.current.maxThreshold, cfg.thd.maxThreshold, cfg.unbalance.maxThreshold], [100, 5, 2]);
  assert.deepEqual([cfg.frequency.id, cfg.frequency.normalMin, cfg.frequency.normalMax], ['f_grid', 49.8, 50.2]);
});

test('under a host with a module export object the same operations are exported', () => {
  const path = require('node:path');
  const file = path.join(__dirname, '..', '..', '..', 'web', SCRIPT);
  delete require.cache[require.resolve(file)];
  const exported = require(file);
  assert.equal(typeof exported.normalizeUiScore, 'function');
  assert.equal(exported.normalizeUiScore('temp', 220), 100);
});
