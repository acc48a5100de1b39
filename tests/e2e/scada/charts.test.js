// The SCADA wall's three charts after 100 refreshes, in Chromium against the
// real quorvex-server: the same chart objects as at the start, no animation
// left running after any refresh, the trend showing the last 24 samples (with
// a series the operator hid still hidden), the bars the latest sample and the
// pie its grades — in the data, in the drawn positions and on the canvas.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openScadaSite, openWall, screenshot } = require('./support.js');

const REFRESHES = 100;

// Runs in the page: hides one trend series through its legend box, then
// refreshes `count` times and reports what the charts hold.
async function refreshAndRead([count, hiddenKey]) {
  const monitor = window.waterMonitorInstance;
  const charts = { ...monitor.charts };
  const names = ['trend', 'bar', 'pie'];
  const animating = () => names.some((name) => window.Chart.animator.running(monitor.charts[name]));
  // The charts may ease in once when they first appear; refreshes come after.
  while (animating()) await new Promise((resolve) => requestAnimationFrame(resolve));
  const box = document.querySelector(`#trend-legend input[data-param="${hiddenKey}"]`);
  box.click();
  let animatingAfter = 0;
  for (let i = 0; i < count; i++) {
    monitor.fetchData();
    if (animating()) animatingAfter += 1;
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  }
  const keys = window.SCADA_CONFIG.paramKeys;
  const score = (key, value) => window.SCADACharts.normalizePowerScore(key, value);
  const trend = monitor.charts.trend;
  const history = monitor.historyData;
  // The drawn end of each series against where the latest score belongs.
  const ends = keys.map((key, i) => {
    const point = trend.getDatasetMeta(i).data[23];
    return { key, drawnY: point.y, expectedY: trend.scales.y.getPixelForValue(score(key, monitor.data[key])) };
  });
  // A visible series' last point, read back from the canvas.
  const visible = ends.find(
    (end) =>
      end.key !== hiddenKey && end.expectedY > trend.chartArea.top + 2 && end.expectedY < trend.chartArea.bottom - 2,
  );
  let endPixelAlpha = null;
  if (visible) {
    const point = trend.getDatasetMeta(keys.indexOf(visible.key)).data[23];
    const ratio = trend.currentDevicePixelRatio;
    const pixel = trend.ctx.getImageData(Math.round((point.x - 1) * ratio), Math.round(point.y * ratio), 1, 1).data;
    endPixelAlpha = pixel[3];
  }
  return {
    sameCharts: names.every((name) => monitor.charts[name] === charts[name]),
    animatingAfter,
    historyLength: history.timestamps.length,
    labels: trend.data.labels,
    lastTimestamps: history.timestamps.slice(-24),
    series: trend.data.datasets.map((dataset) => dataset.data),
    expectedSeries: keys.map((key) => history[key].slice(-24).map((value) => score(key, value))),
    hidden: trend.data.datasets.map((dataset) => Boolean(dataset.hidden)),
    hiddenIndex: keys.indexOf(hiddenKey),
    visibleInChart: keys.map((key, i) => trend.isDatasetVisible(i)),
    ends,
    endPixelAlpha,
    bars: monitor.charts.bar.data.datasets[0].data,
    expectedBars: keys.map((key) => score(key, monitor.data[key])),
    pie: monitor.charts.pie.data.datasets[0].data,
    expectedPie: window.SCADACharts.gradeCounts(keys.map((key) => score(key, monitor.data[key]))),
  };
}

test("the SCADA wall's charts after 100 refreshes", async (t) => {
  const site = await openScadaSite();
  t.after(() => site.close());
  const page = await openWall(site);

  const seen = await page.evaluate(refreshAndRead, [REFRESHES, 'ammonia']);

  assert.equal(seen.sameCharts, true, 'the charts are updated, never rebuilt');
  assert.equal(seen.animatingAfter, 0, 'no chart animates after a refresh');
  assert.equal(seen.historyLength, 24);
  assert.deepEqual(seen.labels, seen.lastTimestamps);
  assert.equal(seen.series.length, 6);
  seen.series.forEach((series, i) => assert.deepEqual(series, seen.expectedSeries[i], `series ${i}`));
  assert.deepEqual(
    seen.hidden.map((hidden, i) => hidden === (i === seen.hiddenIndex)),
    Array(6).fill(true),
  );
  assert.equal(seen.visibleInChart[seen.hiddenIndex], false);
  for (const end of seen.ends) assert.ok(Math.abs(end.drawnY - end.expectedY) < 0.5, JSON.stringify(end));
  if (seen.endPixelAlpha !== null)
    assert.ok(seen.endPixelAlpha > 0, 'the last point of a visible series is on the canvas');
  assert.deepEqual(seen.bars, seen.expectedBars);
  assert.deepEqual(seen.pie, seen.expectedPie);
  assert.equal(
    seen.pie.reduce((a, b) => a + b, 0),
    6,
  );
  assert.deepEqual(page.pageErrors, []);
  await screenshot(page, 'wall-charts-after-100-refreshes');
});
