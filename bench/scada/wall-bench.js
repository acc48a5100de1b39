// Measures the SCADA wall's refresh in Chromium: the script time of one
// fetchData() (sample, cards, alarms, hints, the three charts) against a
// 60 Hz frame, and the heap after 1,000 refreshes against after 10, each
// after a forced garbage collection, in the same page.
'use strict';

const { openScadaSite, openWall } = require('../../tests/e2e/scada/support.js');

const FRAME_MS = 1000 / 60;
const EARLY = 10;
const TIMED = 300;
const LONG_RUN = 1000;

// Runs in the page: `count` refreshes, each timed alone, one task apart so the
// charts' animation frames run in between as they would every 30 s.
async function refresh(count) {
  const monitor = window.waterMonitorInstance;
  const times = [];
  for (let i = 0; i < count; i++) {
    const start = performance.now();
    monitor.fetchData();
    times.push(performance.now() - start);
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  }
  return times;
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

async function main() {
  const site = await openScadaSite();
  try {
    const page = await openWall(site);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('HeapProfiler.enable');

    await page.evaluate(refresh, EARLY - 1); // with the page's own first refresh: 10
    const heapAt10 = await heapAfterGc(cdp);
    const nodesAt10 = await page.evaluate(() => document.getElementsByTagName('*').length);
    const times = await page.evaluate(refresh, TIMED);
    await page.evaluate(refresh, LONG_RUN / 2 - EARLY - TIMED);
    const heapAt500 = await heapAfterGc(cdp);
    await page.evaluate(refresh, LONG_RUN / 2);
    const heapAt1000 = await heapAfterGc(cdp);
    const nodesAt1000 = await page.evaluate(() => document.getElementsByTagName('*').length);
    const history = await page.evaluate(() => window.waterMonitorInstance.historyData.temperature.length);

    const one = median(times);
    const p95 = [...times].sort((a, b) => a - b)[Math.floor(times.length * 0.95)];
    console.log(`one refresh: median ${one.toFixed(3)} ms, p95 ${p95.toFixed(3)} ms over ${TIMED} refreshes`);
    console.log(`  as a share of a 60 Hz frame (${FRAME_MS.toFixed(2)} ms): median ${(one / FRAME_MS).toFixed(3)}, p95 ${(p95 / FRAME_MS).toFixed(3)}`);
    console.log(`heap after ${LONG_RUN} refreshes vs after ${EARLY}: ${(heapAt1000 / 1024).toFixed(0)} KiB / ${(heapAt10 / 1024).toFixed(0)} KiB = ${(heapAt1000 / heapAt10).toFixed(3)}`);
    console.log(`heap after ${LONG_RUN} refreshes vs after ${LONG_RUN / 2} (growth once the history is full): ${(heapAt1000 / heapAt500).toFixed(3)}`);
    console.log(`elements: ${nodesAt1000} vs ${nodesAt10}; history entries per quantity: ${history}`);
  } finally {
    await site.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
