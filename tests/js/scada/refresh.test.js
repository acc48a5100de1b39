// The wall's timing and history under a fake clock: the 1 s clock, the 30 s
// refresh beat that neither a manual refresh nor a site switch moves, site
// switching, the chart history cut at 24 samples, the trend's padding and
// labels, the legend, and the chart fallbacks when the library never comes.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadWall } = require('./wall.js');

function samplesTaken(monitor) {
  const taken = [];
  const simulate = monitor.sampleSource;
  monitor.sampleSource = (scene) => {
    taken.push(scene);
    return simulate(scene);
  };
  return taken;
}

test('the clock ticks every second as HH:MM:SS; refreshes come every 30 s whatever the user does', async () => {
  const wall = await loadWall({ seed: 3 });
  const monitor = wall.startMonitor();
  assert.match(wall.text('current-time'), /^\d\d:\d\d:\d\d$/);
  const first = wall.text('current-time');
  wall.clock.advance(1000);
  assert.notEqual(wall.text('current-time'), first, 'the clock moved on');
  assert.notEqual(wall.text('temp-value'), '--', 'the first sample is on the cards');

  const taken = samplesTaken(monitor);
  wall.clock.advance(5000);
  const links = [...wall.document.querySelectorAll('.scene-link')];
  links.find((link) => link.dataset.scene === 'factory').click();
  wall.clock.advance(400);
  links.find((link) => link.dataset.scene === 'datacenter').click();
  assert.deepEqual(taken, ['factory', 'datacenter'], 'two switches within a second: two new samples');
  assert.deepEqual(
    links.filter((link) => link.classList.contains('active')).map((link) => link.dataset.scene),
    ['datacenter'],
  );
  wall.document.getElementById('refresh-data').click();
  assert.equal(taken.length, 3, 'the refresh button takes a sample');

  // Start at t0; now t0 + 6.4 s. The beat stays at t0 + 30 s.
  wall.clock.advance(23599);
  assert.equal(taken.length, 3, 'nothing before the beat');
  wall.clock.advance(1);
  assert.deepEqual(taken.slice(3), ['datacenter'], 'the automatic refresh at 30 s, on the current site');
  wall.clock.advance(30000);
  assert.equal(taken.length, 5);
  monitor.destroy();
  wall.clock.advance(120000);
  assert.equal(taken.length, 5, 'destroy stops the refresh');
  wall.page.close();
});

test('a link without data-scene does nothing', async () => {
  const wall = await loadWall({ seed: 4 });
  const monitor = wall.startMonitor();
  const taken = samplesTaken(monitor);
  const stray = wall.document.createElement('a');
  stray.className = 'scene-link';
  wall.document.body.appendChild(stray);
  monitor.bindScenes();
  stray.click();
  assert.deepEqual(taken, []);
  assert.equal(monitor.currentScene, 'park');
  monitor.destroy();
  wall.page.close();
});

test('history: 25 refreshes keep the last 24; trend padding at 85, labels switch to sample times at 24', async () => {
  const wall = await loadWall({ seed: 5, chart: true });
  const monitor = wall.startMonitor();
  const { trend, bar, pie } = monitor.charts;
  assert.ok(trend && bar && pie, 'three charts built');

  // After the first refresh: 23 points at 85, the last at the sample's score.
  const firstScore = wall.window.ElectricalMetrics.normalizeScadaScore('temperature', monitor.data.temperature);
  const voltage = [...trend.data.datasets[0].data];
  assert.equal(voltage.length, 24);
  assert.deepEqual(voltage.slice(0, 23), new Array(23).fill(85));
  assert.equal(voltage[23], firstScore);
  assert.match(trend.data.labels[0], /^\d{1,2}:00$/, 'hourly labels before 24 samples');
  assert.deepEqual([...trend.updates], ['none'], 'the trend redraws without animation');

  const voltages = [Number(monitor.data.temperature)];
  for (let i = 1; i < 25; i++) {
    wall.clock.advance(30000);
    voltages.push(Number(monitor.data.temperature));
  }
  for (const key of ['temperature', 'ammonia', 'salinity', 'alkalinity', 'oxygen', 'ph', 'timestamps']) {
    assert.equal(monitor.historyData[key].length, 24, `${key} holds 24 entries`);
  }
  assert.deepEqual([...monitor.historyData.temperature], voltages.slice(1), 'the oldest sample is gone');
  assert.deepEqual([...trend.data.labels], [...monitor.historyData.timestamps], 'labels are the sample times');
  assert.match(trend.data.labels[23], /^\d{1,2}:\d\d$/);
  wall.page.close();
});

test('bar and grade charts follow the latest scores; a voltage of 250.0 counts as average', async () => {
  const wall = await loadWall({ chart: true });
  const monitor = wall.startMonitor();
  wall.show(monitor, {
    temperature: '250.0',
    ammonia: '49.40',
    salinity: '0.97',
    alkalinity: '3.0',
    oxygen: '1.5',
    ph: '45.0',
  });
  const bars = [...monitor.charts.bar.data.datasets[0].data].map((score) => Math.round(score * 100) / 100);
  assert.deepEqual(bars, [66.82, 53, 94, 88, 85, 95.56]);
  // 90 and above excellent, 70 good, 50 average, below danger.
  assert.deepEqual([...monitor.charts.pie.data.datasets[0].data], [2, 2, 2, 0]);
  // Edge scores that floating point puts a hair below 90 (power factor 0.95, frequency 50.2) still grade excellent.
  wall.show(monitor, {
    temperature: '220.0',
    ammonia: '50.20',
    salinity: '0.95',
    alkalinity: '11.0',
    oxygen: '1.5',
    ph: '45.0',
  });
  assert.deepEqual([...monitor.charts.pie.data.datasets[0].data], [4, 1, 0, 1]);
  monitor.destroy();
  wall.page.close();
});

test('unchecking a legend box hides its line, and a refresh keeps it hidden', async () => {
  const wall = await loadWall({ seed: 6, chart: true });
  const monitor = wall.startMonitor();
  const box = wall.document.querySelector('#trend-legend input[data-param="ph"]');
  box.checked = false;
  box.dispatchEvent(new wall.window.Event('change'));
  assert.equal(monitor.charts.trend.data.datasets[5].hidden, true);
  wall.clock.advance(30000);
  assert.equal(monitor.charts.trend.data.datasets[5].hidden, true);
  assert.ok(monitor.charts.trend.data.datasets.slice(0, 5).every((set) => !set.hidden));
  monitor.destroy();
  wall.page.close();
});

test('without the chart library: three attempts 500 ms apart, then the fallback texts; values and alarms still work', async () => {
  const wall = await loadWall({ seed: 8, lang: 'en' });
  const monitor = wall.startMonitor();
  wall.clock.advance(2000);
  assert.equal(monitor.chartInitRetries, 3);
  for (const name of ['trend', 'bar', 'pie']) {
    const fallback = wall.document.getElementById(name + '-chart-fallback');
    assert.ok(fallback.classList.contains('active'), name);
    assert.equal(fallback.textContent, 'Charts unavailable. Refresh the page.');
  }
  assert.notEqual(wall.text('temp-value'), '--');
  assert.equal(monitor.historyData.temperature.length, 0, 'no history without charts');
  assert.ok(wall.document.querySelector('#alert-list .alert-item'));
  monitor.destroy();
  wall.page.close();
});
