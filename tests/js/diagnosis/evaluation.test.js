// The local evaluation of the diagnosis page: reading slider texts, statuses
// on both sides of every standard, safety percentages inside and outside the
// bands, their colour classes and the grade counts.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { plain } = require('../helpers/load-page.js');
const { openEngine } = require('./support.js');

let page;
let E;
test.before(async () => {
  page = await openEngine();
  E = page.window.DiagnosisEvaluation;
});
test.after(() => page.close());

const round2 = (x) => Math.round(x * 100) / 100;
const DEFAULT_TEXTS = { temp: '220', ammonia: '50', salinity: '0.92', alkalinity: '3', oxygen: '1.5', ph: '45' };

test('slider texts become the record; non-numbers, out-of-range values and missing sliders take the default', () => {
  assert.deepEqual(plain(E.paramsFromValues(DEFAULT_TEXTS)), {
    voltage: 220,
    frequency: 50,
    powerFactor: 0.92,
    thd: 3,
    unbalance: 1.5,
    cableTemp: 45,
  });
  const cases = [
    // [slider key, text, field, expected]
    ['temp', '180', 'voltage', 180],
    ['temp', '260', 'voltage', 260],
    ['temp', '179.9', 'voltage', 220],
    ['temp', '261', 'voltage', 220],
    ['temp', 'abc', 'voltage', 220],
    ['temp', '', 'voltage', 220],
    ['ammonia', '49', 'frequency', 49],
    ['ammonia', '51.01', 'frequency', 50],
    ['ammonia', '50.05', 'frequency', 50.05],
    ['salinity', '0.84', 'powerFactor', 0.84],
    ['salinity', '0.83', 'powerFactor', 0.92],
    ['salinity', '1.00', 'powerFactor', 1],
    ['alkalinity', '0', 'thd', 0],
    ['alkalinity', '-0.1', 'thd', 3],
    ['alkalinity', '6', 'thd', 6],
    ['oxygen', '3', 'unbalance', 3],
    ['oxygen', '3.1', 'unbalance', 1.5],
    ['ph', '25', 'cableTemp', 25],
    ['ph', '65', 'cableTemp', 65],
    ['ph', '70', 'cableTemp', 45],
    ['ph', undefined, 'cableTemp', 45],
  ];
  for (const [key, text, field, expected] of cases) {
    assert.equal(E.paramsFromValues({ ...DEFAULT_TEXTS, [key]: text })[field], expected, `${key} "${text}"`);
  }
  assert.ok(
    page.messages('warn').some((m) => m.includes('abc')),
    'a replaced value is reported on the console',
  );
});

test('status of every value on both sides of its standard', () => {
  const cases = [
    ['temp', 180, 'warning'],
    ['temp', 197, 'warning'],
    ['temp', 198, 'normal'],
    ['temp', 242, 'normal'],
    ['temp', 243, 'warning'],
    ['temp', 260, 'warning'],
    ['temp', 179, 'low'],
    ['temp', 261, 'high'],
    ['ammonia', 49.49, 'low'],
    ['ammonia', 49.5, 'warning'],
    ['ammonia', 49.79, 'warning'],
    ['ammonia', 49.8, 'normal'],
    ['ammonia', 50.2, 'normal'],
    ['ammonia', 50.21, 'warning'],
    ['ammonia', 50.5, 'warning'],
    ['ammonia', 50.51, 'high'],
    ['salinity', 0.84, 'low'],
    ['salinity', 0.85, 'warning'],
    ['salinity', 0.89, 'warning'],
    ['salinity', 0.9, 'normal'],
    ['salinity', 1, 'normal'],
    ['alkalinity', 0, 'normal'],
    ['alkalinity', 5, 'normal'],
    ['alkalinity', 5.1, 'warning'],
    ['alkalinity', 6, 'warning'],
    ['oxygen', 2, 'normal'],
    ['oxygen', 2.1, 'warning'],
    ['oxygen', 3, 'warning'],
    ['ph', 25, 'normal'],
    ['ph', 65, 'normal'],
    ['ph', 71, 'warning'],
    ['ph', 86, 'high'],
  ];
  for (const [key, value, expected] of cases) assert.equal(E.statusOf(key, value), expected, `${key} ${value}`);
});

test('safety percentages, past 100 % and below 0 %, and their colour classes', () => {
  const cases = [
    // [key, value, percent, class]
    ['temp', 220, 50, 'safe'],
    ['temp', 198, 0, 'safe'],
    ['temp', 260, 140.91, 'over'],
    ['temp', 180, -40.91, 'below'],
    ['ammonia', 51, 300, 'over'],
    ['ammonia', 49, -200, 'below'],
    ['ammonia', 50, 50, 'safe'],
    ['salinity', 0.99, 90, 'near'],
    ['salinity', 1, 100, 'near'],
    ['salinity', 0.84, -60, 'below'],
    ['salinity', 0.92, 20, 'safe'],
    ['alkalinity', 4, 80, 'safe'],
    ['alkalinity', 4.1, 82, 'near'],
    ['alkalinity', 5, 100, 'near'],
    ['alkalinity', 6, 120, 'over'],
    ['oxygen', 0, 0, 'safe'],
    ['oxygen', 3, 150, 'over'],
    ['oxygen', 1.5, 75, 'safe'],
    ['ph', 45, 44.44, 'safe'],
    ['ph', 65, 88.89, 'near'],
  ];
  for (const [key, value, percent, cls] of cases) {
    const got = E.safetyPercent(key, value);
    assert.equal(round2(got), percent, `${key} ${value}`);
    assert.equal(E.safetyClass(got), cls, `${key} ${value} class`);
  }
});

test('grade counts: defaults 3, 3, 0; 180 V moves one value to risk; all best is 6, 0, 0', () => {
  const grades = (params) => plain(E.evaluate(params).grades);
  const defaults = E.paramsFromValues(DEFAULT_TEXTS);
  assert.deepEqual(grades(defaults), [3, 3, 0]);
  assert.deepEqual(grades({ ...defaults, voltage: 180 }), [2, 3, 1]);
  assert.deepEqual(
    grades({ voltage: 220, frequency: 50, powerFactor: 1, thd: 0, unbalance: 0, cableTemp: 25 }),
    [6, 0, 0],
  );
  assert.deepEqual(plain(E.gradeCounts([90, 89.99, 50, 49.99])), [1, 2, 1], 'edges: 90 excellent, 50 fair');
});

test('the evaluation of the defaults: scores, safety and statuses in metric order', () => {
  const result = E.evaluate(E.paramsFromValues(DEFAULT_TEXTS));
  assert.deepEqual(plain(result.scores.map(round2)), [100, 100, 84, 88, 85, 95.56]);
  assert.deepEqual(plain(result.safety.map((x) => round2(x))), [50, 50, 20, 60, 75, 44.44]);
  assert.deepEqual(plain(result.rows.map((r) => r.status)), [
    'normal',
    'normal',
    'normal',
    'normal',
    'normal',
    'normal',
  ]);
});
