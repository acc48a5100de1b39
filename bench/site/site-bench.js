// See bench/site/run.
'use strict';

const { startServer } = require('../../tests/e2e/helpers/server.js');
const { launchBrowser } = require('../../tests/e2e/helpers/browser.js');

const SAMPLE_MS = 5000;
const FRAME_BUDGET_MS = 1000 / 60;
const LOADS = 3;

// Paint, layout-shift and long-task entries of the page so far.
async function loadFigures(page) {
  return page.evaluate(
    () =>
      new Promise((done) => {
        const shifts = [];
        const longTasks = [];
        new PerformanceObserver((list) => shifts.push(...list.getEntries())).observe({
          type: 'layout-shift',
          buffered: true,
        });
        new PerformanceObserver((list) => longTasks.push(...list.getEntries())).observe({
          type: 'longtask',
          buffered: true,
        });
        setTimeout(() => {
          const fcp = performance.getEntriesByName('first-contentful-paint')[0];
          const fcpTime = fcp ? fcp.startTime : NaN;
          const tbt = longTasks
            .filter((task) => task.startTime >= fcpTime)
            .reduce((sum, task) => sum + Math.max(0, task.duration - 50), 0);
          const cls = shifts.filter((shift) => !shift.hadRecentInput).reduce((sum, shift) => sum + shift.value, 0);
          const resources = performance.getEntriesByType('resource');
          const navigation = performance.getEntriesByType('navigation')[0];
          const bytes =
            resources.reduce((sum, entry) => sum + (entry.transferSize || entry.encodedBodySize || 0), 0) +
            (navigation ? navigation.transferSize || navigation.encodedBodySize : 0);
          done({ fcp: fcpTime, tbt, cls, bytes, requests: resources.length + 1 });
        }, 3000);
      }),
  );
}

// Script seconds the page spends per wall-clock second, from the DevTools metrics.
async function scriptShare(client, page, ms) {
  const read = async () =>
    Object.fromEntries((await client.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const before = await read();
  await page.waitForTimeout(ms);
  const after = await read();
  const seconds = after.Timestamp - before.Timestamp;
  return ((after.ScriptDuration - before.ScriptDuration) * 1000) / seconds;
}

async function main() {
  const server = await startServer();
  const browser = await launchBrowser({ width: 1280, height: 800 });
  try {
    const loads = [];
    for (let i = 0; i < LOADS; i++) {
      const page = await browser.newPage();
      await page.goto(server.origin + '/pages/index.html', { waitUntil: 'load' });
      loads.push(await loadFigures(page));
      await page.close();
    }
    const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const figures = {
      fcp: median(loads.map((l) => l.fcp)),
      tbt: median(loads.map((l) => l.tbt)),
      cls: median(loads.map((l) => l.cls)),
      bytes: median(loads.map((l) => l.bytes)),
      requests: loads[0].requests,
    };

    const page = await browser.newPage();
    const client = await page.context().newCDPSession(page);
    await client.send('Performance.enable');
    await page.goto(server.origin + '/pages/index.html', { waitUntil: 'load' });
    await page.waitForFunction(
      () =>
        Object.values(window.KavelHomeParticles || {}).length === 6 &&
        Object.values(window.KavelHomeParticles).every((effect) => effect.particles.length > 0),
    );
    // Reference: every effect paused (the loops still ask for frames).
    await page.evaluate(() => Object.values(window.KavelHomeParticles).forEach((effect) => effect.pause()));
    const paused = await scriptShare(client, page, SAMPLE_MS);
    // Every section animating at once, as if all were on screen.
    await page.evaluate(() =>
      Object.values(window.KavelHomeParticles).forEach((effect) => {
        if (effect.observer) effect.observer.disconnect();
        effect.onScreen = true;
        effect.resume();
      }),
    );
    const animating = await scriptShare(client, page, SAMPLE_MS);

    const perFrame = animating / 60;
    console.log(
      `home page load (median of ${LOADS}): first contentful paint ${figures.fcp.toFixed(0)} ms, ` +
        `total blocking time ${figures.tbt.toFixed(0)} ms, layout shift ${figures.cls.toFixed(3)}, ` +
        `weight ${(figures.bytes / 1024).toFixed(0)} KiB in ${figures.requests} requests`,
    );
    console.log(
      `particles, six sections animating: ${animating.toFixed(1)} ms script per second ` +
        `(${perFrame.toFixed(2)} ms per 60 Hz frame = ${((perFrame / FRAME_BUDGET_MS) * 100).toFixed(1)} % of the ${FRAME_BUDGET_MS.toFixed(1)} ms budget); ` +
        `paused: ${paused.toFixed(1)} ms per second; ratio animating / paused ${(animating / Math.max(paused, 0.01)).toFixed(1)}×`,
    );
  } finally {
    await browser.close();
    await server.stop();
  }
}

main().catch((error) => {
  console.error('bench/site:', error.message);
  process.exit(1);
});
