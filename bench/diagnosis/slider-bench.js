// Measures one slider movement on the real diagnosis page: the input handler
// (evaluation, value displays, three chart updates) on its own, and a drag of
// one movement per frame, whose frame intervals show whether the page keeps
// 60 frames per second while the charts animate. Ratios are against a frame
// at 60 Hz (16.67 ms), measured in the same run.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { launchBrowser } = require('../../tests/e2e/helpers/browser.js');

const root = path.resolve(__dirname, '../..');
const PAGE_SET = path.join(root, 'app-dist');
const ORIGIN = 'http://bench.quorvex.test';
const FRAME_MS = 1000 / 60;
const HANDLER_REPEATS = 300;
const DRAG_FRAMES = 240;
const TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
};

// Runs in the page: the input handler alone, timed around the event dispatch.
function handlerTimes(repeats) {
  const slider = document.getElementById('temp-slider');
  const times = [];
  for (let i = 0; i < repeats; i += 1) {
    slider.value = String(180 + ((i * 7) % 81));
    const began = performance.now();
    slider.dispatchEvent(new Event('input', { bubbles: true }));
    times.push(performance.now() - began);
  }
  return times;
}

// Runs in the page: one movement per animation frame across two sliders;
// returns the intervals between frames and the handler time of each movement.
function drag(frames) {
  const sliders = [document.getElementById('ammonia-slider'), document.getElementById('alkalinity-slider')];
  return new Promise((resolve) => {
    const intervals = [];
    const handler = [];
    let last = null;
    let frame = 0;
    function step(now) {
      if (last !== null) intervals.push(now - last);
      last = now;
      if (frame === frames) return resolve({ intervals, handler });
      const slider = sliders[frame % 2];
      const min = Number(slider.min);
      const max = Number(slider.max);
      slider.value = String(min + ((frame * 0.037) % 1) * (max - min));
      const began = performance.now();
      slider.dispatchEvent(new Event('input', { bubbles: true }));
      handler.push(performance.now() - began);
      frame += 1;
      requestAnimationFrame(step);
    }
    requestAnimationFrame(step);
  });
}

// Runs in the page: what every animation frame after a movement costs, the
// three charts drawn once each.
function drawTimes(repeats) {
  const charts = window.KavelApp.charts;
  const times = [];
  for (let i = 0; i < repeats; i += 1) {
    const began = performance.now();
    charts.waterChart.draw();
    charts.barChart.draw();
    charts.pieChart.draw();
    times.push(performance.now() - began);
  }
  return times;
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
}

async function main() {
  if (!fs.existsSync(path.join(PAGE_SET, 'pages', 'electricity-analysis.html'))) {
    throw new Error('app-dist/ has no diagnosis page: run scripts/build-app-dist');
  }
  const context = await launchBrowser({ width: 1280, height: 800 });
  try {
    await context.route(`${ORIGIN}/**`, (route) => {
      const { pathname } = new URL(route.request().url());
      const file = path.join(PAGE_SET, decodeURIComponent(pathname));
      if (!file.startsWith(PAGE_SET + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
        return route.fulfill({ status: 404, body: '' });
      }
      return route.fulfill({
        contentType: TYPES[path.extname(file)] || 'application/octet-stream',
        body: fs.readFileSync(file),
      });
    });
    // A stored session, so the page's access gate lets the bench in.
    await context.addInitScript(() => {
      localStorage.setItem('kavel_auth_token', 'bench');
      localStorage.setItem('kavel_auth_user', JSON.stringify({ email: 'bench@plant.example', is_member: true }));
    });
    const page = await context.newPage();
    page.on('dialog', (dialog) => dialog.dismiss());
    await page.goto(`${ORIGIN}/pages/electricity-analysis.html`);
    await page.waitForFunction(
      () => window.KavelApp && window.KavelApp.charts && window.KavelApp.charts.available === true,
    );
    // The charts draw only while the result area is shown.
    await page.evaluate(() => {
      document.getElementById('result').classList.remove('hidden');
      ['waterChart', 'barChart', 'pieChart'].forEach((name) => window.KavelApp.charts[name].resize());
    });

    await page.evaluate(handlerTimes, 30); // warm-up
    const handler = await page.evaluate(handlerTimes, HANDLER_REPEATS);
    const draws = await page.evaluate(drawTimes, HANDLER_REPEATS);
    const dragged = await page.evaluate(drag, DRAG_FRAMES);

    const median = percentile(handler, 0.5);
    const p95 = percentile(handler, 0.95);
    const frameMedian = percentile(dragged.intervals, 0.5);
    const frameP95 = percentile(dragged.intervals, 0.95);
    const slowFrames = dragged.intervals.filter((ms) => ms > FRAME_MS * 1.5).length;
    console.log(
      `one slider movement (input handler: evaluation, displays, three chart updates), ${HANDLER_REPEATS} runs`,
    );
    console.log(`  median ${median.toFixed(3)} ms, p95 ${p95.toFixed(3)} ms`);
    console.log(
      `  ratio to a 60 Hz frame (16.67 ms): median ${(median / FRAME_MS).toFixed(3)}, p95 ${(p95 / FRAME_MS).toFixed(3)}`,
    );
    const drawMedian = percentile(draws, 0.5);
    console.log(
      `one animation frame of the three charts: median ${drawMedian.toFixed(3)} ms, p95 ${percentile(draws, 0.95).toFixed(3)} ms`,
    );
    console.log(
      `movement + one chart frame as a share of a 60 Hz frame: median ${((median + drawMedian) / FRAME_MS).toFixed(3)}`,
    );
    console.log(`drag: one movement per frame for ${DRAG_FRAMES} frames, charts animating`);
    console.log(
      `  handler median ${percentile(dragged.handler, 0.5).toFixed(3)} ms, p95 ${percentile(dragged.handler, 0.95).toFixed(3)} ms`,
    );
    console.log(
      `  frame interval median ${frameMedian.toFixed(2)} ms, p95 ${frameP95.toFixed(2)} ms ` +
        `(ratio to 16.67 ms: ${(frameMedian / FRAME_MS).toFixed(2)} / ${(frameP95 / FRAME_MS).toFixed(2)})`,
    );
    console.log(
      `  frames longer than 25 ms: ${slowFrames} of ${dragged.intervals.length}; ` +
        `frame rate ${(1000 / frameMedian).toFixed(1)} fps`,
    );
    console.log(
      `machine load while measuring (1-minute average): ${require('node:os').loadavg()[0].toFixed(1)} ` +
        `on ${require('node:os').cpus().length} cores`,
    );
  } finally {
    await context.close();
  }
}

main().catch((error) => {
  console.error(`diagnosis bench: ${error.message}`);
  process.exit(1);
});
