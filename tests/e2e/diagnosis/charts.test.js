// The three diagnosis charts in Chromium, read from Chart.js's own chart
// objects: data and colours at start-up and after slider moves, the bar axis
// below zero and its fixed top, the doughnut and its tooltip, and the value
// display changing in the same input event.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openDiagnosisSite, pageReady, chartState } = require('./support.js');

const GREEN = 'rgba(34, 197, 94, 0.8)';
const AMBER = 'rgba(251, 191, 36, 0.8)';
const RED = 'rgba(239, 68, 68, 0.8)';
const BLUE = 'rgba(59, 130, 246, 0.8)';
const DEFAULTS = { temp: 220, ammonia: 50, salinity: 0.92, alkalinity: 3, oxygen: 1.5, ph: 45 };

let site;
let member;
test.before(async () => {
  site = await openDiagnosisSite();
  member = await site.newMember();
});
test.after(async () => {
  await site.close();
});

// Sets sliders (one input event each) and returns the charts and the displays
// as they stand right after the last event, before anything else runs.
function moveAndRead(page, values) {
  return page.evaluate(
    ({ values, stateSource }) => {
      const readCharts = new Function('return (' + stateSource + ')()');
      for (const [key, value] of Object.entries(values)) {
        const slider = document.getElementById(key + '-slider');
        slider.value = String(value);
        slider.dispatchEvent(new Event('input', { bubbles: true }));
      }
      const displays = Object.keys(values).map((key) => {
        const display = document.getElementById(key + '-value');
        return [display.textContent, display.className];
      });
      return { ...readCharts(), displays };
    },
    { values, stateSource: chartState.toString() },
  );
}

function tooltipLine(page, index) {
  return page.evaluate((index) => {
    const chart = window.KavelApp.charts.pieChart;
    chart.tooltip.setActiveElements([{ datasetIndex: 0, index }], { x: 0, y: 0 });
    chart.update('none');
    return chart.tooltip.body[0].lines[0];
  }, index);
}

async function openShown(lang) {
  const page = await site.open(lang, member);
  await pageReady(page);
  // The result area gives the canvases their size; the charts then lay out their axes.
  await page.evaluate(() => {
    document.getElementById('result').classList.remove('hidden');
    ['waterChart', 'barChart', 'pieChart'].forEach((name) => window.KavelApp.charts[name].resize());
    window.KavelApp.charts.update();
  });
  return page;
}

test('start-up: scores, safety bars all green, grade counts, labels and the tooltip', async () => {
  const page = await openShown('zh');
  const state = await page.evaluate(chartState);
  assert.deepEqual(state.radar, [100, 100, 84, 88, 85, 95.56]);
  assert.deepEqual(state.bars, [50, 50, 20, 60, 75, 44.44]);
  assert.deepEqual(state.barColours, Array(6).fill(GREEN));
  assert.deepEqual(state.doughnut, [3, 3, 0]);
  assert.equal(state.yMin, 0);
  assert.equal(state.yMax, 150);
  const labels = await page.evaluate(() => window.KavelApp.charts.barChart.data.labels);
  assert.deepEqual(labels, ['三相电压', '频率', '功率因数', '谐波THD', '不平衡度', '线缆温度']);
  assert.equal(await tooltipLine(page, 0), '优秀 (90-100分): 3个参数 (50%)');
  assert.equal(await tooltipLine(page, 2), '危险 (0-29分): 0个参数 (0%)');
  await page.close();
});

const MOVES = [
  [
    'frequency 51 Hz: a red bar of 300 %, cut at the fixed top',
    { ammonia: 51 },
    { bar: [1, 300, RED], display: ['51', 'param-value high'], yMax: 150 },
  ],
  [
    'frequency 49 Hz: a blue bar of -200 %, the axis extends down to it',
    { ammonia: 49 },
    { bar: [1, -200, BLUE], display: ['49', 'param-value low'], yMinAtMost: -200 },
  ],
  [
    'power factor 1.00: an amber bar of 100 %',
    { salinity: 1 },
    { bar: [2, 100, AMBER], display: ['1', 'param-value normal'] },
  ],
  [
    'THD 4 %: a green bar of exactly 80 %',
    { alkalinity: 4 },
    { bar: [3, 80, GREEN], display: ['4', 'param-value normal'] },
  ],
  [
    'voltage 180 V: radar, bar and doughnut change together',
    { temp: 180 },
    { bar: [0, -40.91, BLUE], display: ['180', 'param-value warning'], radar0: 44.09, doughnut: [2, 3, 1] },
  ],
];

for (const [name, values, expected] of MOVES) {
  test(name, async () => {
    const page = await openShown('zh');
    const state = await moveAndRead(page, values);
    const [index, percent, colour] = expected.bar;
    assert.equal(state.bars[index], percent);
    assert.equal(state.barColours[index], colour);
    assert.deepEqual(state.displays[0], expected.display, 'the value display changed in the same event');
    if (expected.yMax !== undefined) assert.equal(state.yMax, expected.yMax);
    if (expected.yMinAtMost !== undefined) assert.ok(state.yMin <= expected.yMinAtMost, `axis minimum ${state.yMin}`);
    if (expected.radar0 !== undefined) assert.equal(state.radar[0], expected.radar0);
    if (expected.doughnut) assert.deepEqual(state.doughnut, expected.doughnut);
    await moveAndRead(page, DEFAULTS);
    await page.close();
  });
}

test('all six values at their best: the doughnut shows 6, 0, 0 and 100 % in its tooltip (English page)', async () => {
  const page = await openShown('en');
  const state = await moveAndRead(page, { temp: 220, ammonia: 50, salinity: 1, alkalinity: 0, oxygen: 0, ph: 25 });
  assert.deepEqual(state.doughnut, [6, 0, 0]);
  assert.equal(await tooltipLine(page, 0), 'Excellent (90-100): 6 params (100%)');
  const legend = await page.evaluate(() =>
    window.KavelApp.charts.pieChart.legend.legendItems.map((item) => [item.text, item.fillStyle]),
  );
  assert.deepEqual(legend, [
    ['Excellent (90-100)', GREEN],
    ['Fair (50-69)', AMBER],
    ['Risk (0-29)', RED],
  ]);
  await page.close();
});

test('reset with the result area hidden still brings charts and statuses back to the defaults', async () => {
  const page = await site.open('zh', member);
  await pageReady(page);
  await moveAndRead(page, { ammonia: 49.3, temp: 250 });
  await page.click('#reset-btn');
  const state = await page.evaluate(chartState);
  assert.deepEqual(state.bars, [50, 50, 20, 60, 75, 44.44]);
  assert.equal(await page.getAttribute('#ammonia-value', 'class'), 'param-value normal');
  await page.close();
});

test('without the chart library the page still works: displays follow the sliders, the report runs', async () => {
  const tab = await site.open('zh', member, {
    // The library never arrives: the global stays null, as the page's load-error handler leaves it.
    prepare: (page) =>
      page.addInitScript(() => {
        Object.defineProperty(window, 'Chart', { get: () => null, set() {}, configurable: false });
      }),
  });
  await tab.waitForFunction(
    () => window.KavelApp && window.KavelApp.charts.available === false && document.getElementById('ph-slider-icon'),
  );
  assert.equal(await tab.evaluate(() => window.Chart), null);
  await tab.evaluate(() => {
    const slider = document.getElementById('ammonia-slider');
    slider.value = '49.2';
    slider.dispatchEvent(new Event('input', { bubbles: true }));
  });
  assert.equal(await tab.textContent('#ammonia-value'), '49.2');
  await tab.click('#analyze-btn');
  await tab.waitForSelector('#result-content .analysis-report');
  assert.match(await tab.textContent('#result-content .params-grid'), /49\.20 Hz/);
  await tab.close();
});
