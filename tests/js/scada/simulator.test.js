// The built-in telemetry simulator: formats, clamps at both ends, the redraw
// of an exact 0 from the uniform source, the site biases and unknown sites.
// Random numbers come from a scripted or seeded source given to the page.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadWall, seededRandom } = require('./wall.js');

const DECIMALS = { temperature: 1, ammonia: 2, salinity: 2, alkalinity: 1, oxygen: 1, ph: 1 };
const LIMITS = {
  temperature: [190, 250],
  ammonia: [49.4, 50.6],
  salinity: [0.82, 0.99],
  alkalinity: [0.5, 12],
  oxygen: [0, 6],
  ph: [30, 90],
};

// u tiny makes |z| about 37; w = 0 gives cos = +1, w = 0.5 gives cos = -1.
const HIGH = [1e-300, 0];
const LOW = [1e-300, 0.5];

function scripted(window, pairs) {
  const values = pairs.flat();
  let next = 0;
  window.Math.random = () => values[next++ % values.length];
}

test('every quantity at its clamp, printed with its decimals', async () => {
  const wall = await loadWall();
  const generate = wall.window.generatePowerMockData;
  for (const [pairs, end, expected] of [
    [
      HIGH,
      1,
      { temperature: '250.0', ammonia: '50.60', salinity: '0.99', alkalinity: '12.0', oxygen: '6.0', ph: '90.0' },
    ],
    [
      LOW,
      0,
      { temperature: '190.0', ammonia: '49.40', salinity: '0.82', alkalinity: '0.5', oxygen: '0.0', ph: '30.0' },
    ],
  ]) {
    for (const site of ['park', 'factory', 'substation', 'datacenter']) {
      scripted(wall.window, [pairs]);
      const sample = generate(site);
      const { timestamp, ...values } = sample;
      assert.deepEqual(values, expected, `${site} at the ${end ? 'upper' : 'lower'} clamps`);
      assert.equal(new Date(timestamp).toISOString(), timestamp, 'timestamp is ISO 8601');
    }
  }
  wall.page.close();
});

test('an exact 0 from the uniform source is drawn again', async () => {
  const wall = await loadWall();
  // 0 then 0.5 for u: u = 0.5, w = 0.25 gives cos(π/2) = 0, so every value sits at its centre.
  scripted(wall.window, [[0, 0.5, 0.25]]);
  const sample = wall.window.generatePowerMockData('park');
  assert.equal(sample.temperature, '220.0');
  wall.page.close();
});

test('5000 seeded samples per site stay inside the clamps; power factor never 1.00, cable never below 30.0', async () => {
  const wall = await loadWall({ seed: 20261221 });
  for (const site of ['park', 'factory', 'substation', 'datacenter', 'unknown-site']) {
    for (let i = 0; i < 5000; i++) {
      const sample = wall.window.generatePowerMockData(site);
      for (const [key, [min, max]] of Object.entries(LIMITS)) {
        const text = sample[key];
        assert.match(text, new RegExp(`^\\d+\\.\\d{${DECIMALS[key]}}$`), `${key} ${text}`);
        const value = Number(text);
        assert.ok(value >= min && value <= max, `${site} ${key} ${text} inside ${min}..${max}`);
      }
      assert.notEqual(sample.salinity, '1.00');
    }
  }
  wall.page.close();
});

test('site biases move the averages; an unknown site behaves as the park', async () => {
  const wall = await loadWall();
  const mean = (site, key, seed) => {
    wall.window.Math.random = seededRandom(seed);
    let sum = 0;
    for (let i = 0; i < 4000; i++) sum += Number(wall.window.generatePowerMockData(site)[key]);
    return sum / 4000;
  };
  // [site, field, expected mean, tolerance]
  for (const [site, key, expected, tolerance] of [
    ['park', 'temperature', 220, 0.3],
    ['factory', 'temperature', 218, 0.3],
    ['factory', 'salinity', 0.9, 0.003],
    ['substation', 'salinity', 0.95, 0.003],
    ['datacenter', 'alkalinity', 5, 0.1],
    ['datacenter', 'ph', 50, 0.2],
    ['substation', 'oxygen', 1.0, 0.05],
  ]) {
    const value = mean(site, key, 11);
    assert.ok(Math.abs(value - expected) <= tolerance, `${site} ${key}: mean ${value.toFixed(3)} near ${expected}`);
  }
  assert.equal(mean('no-such-site', 'alkalinity', 5), mean('park', 'alkalinity', 5));
  wall.page.close();
});
