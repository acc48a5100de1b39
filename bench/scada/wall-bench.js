// Measures the SCADA wall's refresh in Chromium: the script time of one
// fetchData() (sample, cards, alarms, hints, the three charts) plus every chart
// drawing it sets off in the frames after it (animations), against a 60 Hz
// frame, and the heap after 1,000 refreshes against after 10, each after a
// forced garbage collection, in the same page. Beside it: the browser's style
// and layout time per refresh, which a refresh may leave to its frame. It
// fails instead of printing a figure when the charts are missing or do not
// show the refresh's sample.
'use strict';

const { openScadaSite, openWall } = require('../../tests/e2e/scada/support.js');

const FRAME_MS = 1000 / 60;
const EARLY = 10;
const TIMED = 120;
const LONG_RUN = 1000;

// Runs in the page: `count` refreshes, one task apart so the charts' animation
// frames run in between. Each refresh's time is its own script time plus the
// chart drawing in the frames that follow it; with `settle` each waits until no
// chart animates any more (as the 30 s between real refreshes would), and
// `animatedFrames` counts the chart drawings in those frames.
async function refresh([count, settle]) {
  const monitor = window.waterMonitorInstance;
  const charts = ['trend', 'bar', 'pie'].map((name) => monitor.charts[name]);
  if (charts.some((chart) => !chart)) throw new Error('the wall has no charts to time');
  const meter = window.__chartDrawMeter || (window.__chartDrawMeter = { ms: 0, frames: 0 });
  for (const chart of charts) {
    if (chart.__timedDraw) continue;
    const draw = chart.draw;
    chart.draw = function timedDraw(...args) {
      const start = performance.now();
      try {
        return draw.apply(this, args);
      } finally {
        meter.ms += performance.now() - start;
        meter.frames += 1;
      }
    };
    chart.__timedDraw = true;
  }
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const times = [];
  let animatedFrames = 0;
  for (let i = 0; i < count; i++) {
    const start = performance.now();
    monitor.fetchData();
    const own = performance.now() - start;
    meter.ms = 0;
    meter.frames = 0;
    while (settle && charts.some((chart) => window.Chart.animator.running(chart))) await nextFrame();
    times.push(own + meter.ms);
    animatedFrames += meter.frames;
    const bar = monitor.charts.bar.data.datasets[0].data;
    const expected = window.SCADA_CONFIG.paramKeys.map((key) =>
      window.SCADACharts.normalizePowerScore(key, monitor.data[key]),
    );
    if (bar.some((value, k) => Math.abs(value - expected[k]) > 1e-9)) {
      throw new Error("the bar chart does not show the refresh's sample");
    }
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  }
  return { times, animatedFrames };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function heapAfterGc(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('HeapProfiler.collectGarbage');
  const { usedSize } = await cdp.send('Runtime.getHeapUsage');
  return usedSize;
}

// The browser's own style and layout work so far, in ms: a refresh whose
// script leaves it all to the frame still pays for it there, so it is shown
// beside the script time.
async function renderingTime(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  const seconds = (name) => metrics.find((metric) => metric.name === name).value;
  return (seconds('RecalcStyleDuration') + seconds('LayoutDuration')) * 1000;
}

async function main() {
  const site = await openScadaSite();
  try {
    const page = await openWall(site);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('HeapProfiler.enable');
    await cdp.send('Performance.enable');

    await page.evaluate(refresh, [EARLY - 1, false]); // with the page's own first refresh: 10
    const heapAt10 = await heapAfterGc(cdp);
    const nodesAt10 = await page.evaluate(() => document.getElementsByTagName('*').length);
    const rendering = await renderingTime(cdp);
    const { times, animatedFrames } = await page.evaluate(refresh, [TIMED, true]);
    const renderingPerRefresh = ((await renderingTime(cdp)) - rendering) / TIMED;
    await page.evaluate(refresh, [LONG_RUN / 2 - EARLY - TIMED, false]);
    const heapAt500 = await heapAfterGc(cdp);
    await page.evaluate(refresh, [LONG_RUN / 2, false]);
    const heapAt1000 = await heapAfterGc(cdp);
    const nodesAt1000 = await page.evaluate(() => document.getElementsByTagName('*').length);
    const history = await page.evaluate(() => window.waterMonitorInstance.historyData.temperature.length);

    const one = median(times);
    const p95 = [...times].sort((a, b) => a - b)[Math.floor(times.length * 0.95)];
    console.log(`one refresh: median ${one.toFixed(3)} ms, p95 ${p95.toFixed(3)} ms over ${TIMED} refreshes`);
    console.log(
      `  chart drawings in animation frames after the refreshes: ${animatedFrames} (${(animatedFrames / TIMED).toFixed(1)} a refresh)`,
    );
    console.log(
      `  as a share of a 60 Hz frame (${FRAME_MS.toFixed(2)} ms): median ${(one / FRAME_MS).toFixed(3)}, p95 ${(p95 / FRAME_MS).toFixed(3)}`,
    );
    console.log(
      `  style and layout in the frames (the browser's, not in the figure above): ${renderingPerRefresh.toFixed(3)} ms a refresh (mean)`,
    );
    console.log(
      `heap after ${LONG_RUN} refreshes vs after ${EARLY}: ${(heapAt1000 / 1024).toFixed(0)} KiB / ${(heapAt10 / 1024).toFixed(0)} KiB = ${(heapAt1000 / heapAt10).toFixed(3)}`,
    );
    console.log(
      `heap after ${LONG_RUN} refreshes vs after ${LONG_RUN / 2} (growth once the history is full): ${(heapAt1000 / heapAt500).toFixed(3)}`,
    );
    console.log(`elements: ${nodesAt1000} vs ${nodesAt10}; history entries per quantity: ${history}`);
  } finally {
    await site.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
