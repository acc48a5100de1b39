// Measures the sandbox page in Chromium, all in one run:
//  - frame cost: the page's own frame work (advance the flow phase, draw the
//    scene: cached layers, the moving dashes and their glow) for 0, 4, 40 and
//    400 devices, timed in the page, once as script time alone and once with
//    the canvas rasterised (a one-pixel read forces it), as a share of a 60 Hz
//    frame and as growth over 4 devices; and a frame after a change (another
//    card selected) with 4 and 400;
//  - idle CPU: main-thread task time per second of the page left alone in a
//    visible tab and in a hidden (background) tab.
// Chromium is started here and driven over its DevTools socket, because a
// background tab (the only way to get a hidden page in headless Chromium) is
// not reachable through the test browser helper.
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '../..');
const PAGE_SET = path.join(ROOT, 'app-dist');
const CHROMIUM = '/usr/bin/chromium';
const FRAME_60HZ_MS = 1000 / 60;
const DEVICE_COUNTS = [0, 4, 40, 400];
const FRAMES = 120;
const IDLE_SECONDS = 5;
const TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
  '.webmanifest': 'application/manifest+json',
  '.json': 'application/json',
};

// The page set as served, on a loopback port.
function servePageSet() {
  const server = http.createServer((request, response) => {
    const relative = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '');
    const file = path.join(PAGE_SET, relative);
    if (!file.startsWith(PAGE_SET + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end('not found');
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function startChromium() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-bench-chromium-'));
  const child = spawn(
    CHROMIUM,
    [
      '--headless=new',
      '--no-sandbox',
      '--remote-debugging-port=0',
      `--user-data-dir=${profile}`,
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--window-size=1280,800',
      'about:blank',
    ],
    { stdio: ['ignore', 'ignore', 'pipe'] },
  );
  const endpoint = await new Promise((resolve, reject) => {
    let output = '';
    child.stderr.on('data', (chunk) => {
      output += chunk;
      const found = output.match(/DevTools listening on (ws:\/\/\S+)/);
      if (found) resolve(found[1]);
    });
    child.once('exit', (code) => reject(new Error(`chromium exited (${code}):\n${output}`)));
  });
  const socket = new WebSocket(endpoint);
  await new Promise((resolve, reject) => {
    socket.onopen = resolve;
    socket.onerror = reject;
  });
  let lastId = 0;
  const pending = new Map();
  socket.onmessage = (event) => {
    const message = JSON.parse(event.data);
    const waiter = pending.get(message.id);
    if (!waiter) return;
    pending.delete(message.id);
    if (message.error) waiter.reject(new Error(`${waiter.method}: ${message.error.message}`));
    else waiter.resolve(message.result);
  };
  const send = (method, params = {}, sessionId) =>
    new Promise((resolve, reject) => {
      lastId += 1;
      pending.set(lastId, { resolve, reject, method });
      socket.send(JSON.stringify({ id: lastId, method, params, sessionId }));
    });
  async function close() {
    socket.close();
    const exited = new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGTERM');
    await exited;
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5 }); // Chromium may still be writing
  }
  return { send, close };
}

// A tab on the page, attached; `background` opens it hidden.
async function openTab(browser, url, background) {
  const { targetId } = await browser.send('Target.createTarget', { url: 'about:blank', background });
  const { sessionId } = await browser.send('Target.attachToTarget', { targetId, flatten: true });
  const tab = {
    evaluate: async (expression) => {
      const result = await browser.send(
        'Runtime.evaluate',
        { expression, awaitPromise: true, returnByValue: true },
        sessionId,
      );
      if (result.exceptionDetails)
        throw new Error(result.exceptionDetails.exception?.description || result.exceptionDetails.text);
      return result.result.value;
    },
    taskSeconds: async () => {
      const { metrics } = await browser.send('Performance.getMetrics', {}, sessionId);
      return metrics.find((m) => m.name === 'TaskDuration').value;
    },
    close: () => browser.send('Target.closeTarget', { targetId }),
  };
  await browser.send('Performance.enable', {}, sessionId);
  await browser.send('Page.enable', {}, sessionId);
  await browser.send('Page.navigate', { url }, sessionId);
  const deadline = Date.now() + 20000;
  while (!(await tab.evaluate('!!window.vizInitialised && !!window.katex').catch(() => false))) {
    if (Date.now() > deadline) throw new Error('the sandbox did not start');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return tab;
}

// Runs in the page: a scene of `count` devices of the four kinds in a grid, then FRAMES frames timed.
// With `changing` another card is selected before each frame, so each repaints the cached cards,
// as while the user clicks through them. Fails when the scene has no live wire to animate.
function frameCostInPage(count, frames, changing = false) {
  return `(() => {
    const ctx = document.getElementById('sandboxCanvas').getContext('2d');
    const kinds = ['line', 'cold', 'solar', 'bess'];
    devices = [];
    for (let i = 0; i < ${count}; i++) {
      const d = createDevice(kinds[i % 4], 210 + (i * 37) % Math.max(1, viewW - 360), 150 + (i * 53) % Math.max(1, viewH - 260));
      devices.push(d);
    }
    selectedDevice = devices[0] || null;
    maxCurrent = 1e9;
    syncViews({ rebuildCalc: true });
    if (${count} > 0 && !devices.some((d) => d.isLive)) throw new Error('no live wire in the scene: nothing to animate');
    let n = 0;
    const frame = () => {
      if (${changing}) selectedDevice = devices[n++ % devices.length];
      particleOffset -= FLOW_STEP;
      drawScene(ctx);
    };
    const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    for (let i = 0; i < 10; i++) { frame(); ctx.getImageData(0, 0, 1, 1); }
    const script = [];
    const rastered = [];
    for (let i = 0; i < ${frames}; i++) {
      let t = performance.now();
      frame();
      script.push(performance.now() - t);
      t = performance.now();
      frame();
      ctx.getImageData(0, 0, 1, 1);
      rastered.push(performance.now() - t);
    }
    return { script: median(script), rastered: median(rastered), view: [viewW, viewH] };
  })()`;
}

async function idleCpu(tab) {
  const frame0 = await tab.evaluate('particleOffset');
  const task0 = await tab.taskSeconds();
  const wall0 = Date.now();
  await new Promise((resolve) => setTimeout(resolve, IDLE_SECONDS * 1000));
  const task1 = await tab.taskSeconds();
  const frames = Math.round((frame0 - (await tab.evaluate('particleOffset'))) / 1.15);
  const wall = (Date.now() - wall0) / 1000;
  return {
    cpuShare: (task1 - task0) / wall,
    framesPerSecond: frames / wall,
    visibility: await tab.evaluate('document.visibilityState'),
  };
}

const pct = (x) => (x * 100).toFixed(2).padStart(7) + ' %';

async function main() {
  if (!fs.existsSync(path.join(PAGE_SET, 'pages', 'kavel_power_lab.html'))) {
    throw new Error('app-dist/ has no sandbox page: run scripts/build-app-dist');
  }
  const server = await servePageSet();
  const browser = await startChromium();
  const url = `http://127.0.0.1:${server.address().port}/pages/kavel_power_lab.html`;
  try {
    const visible = await openTab(browser, url, false);
    console.log(
      `Sandbox canvas frame cost (median of ${FRAMES} frames; share of a 60 Hz frame of ${FRAME_60HZ_MS.toFixed(1)} ms)`,
    );
    const costs = {};
    for (const count of DEVICE_COUNTS) {
      costs[count] = await visible.evaluate(frameCostInPage(count, FRAMES));
    }
    console.log(`  canvas ${costs[4].view.join('x')} CSS px`);
    console.log('  devices   script ms  of 60 Hz   with raster ms  of 60 Hz   growth over 4 devices');
    for (const count of DEVICE_COUNTS) {
      const c = costs[count];
      const growth = count === 0 ? '' : (c.rastered / costs[4].rastered).toFixed(2) + 'x';
      console.log(
        `  ${String(count).padStart(7)}   ${c.script.toFixed(3).padStart(9)}  ${pct(c.script / FRAME_60HZ_MS)}   ` +
          `${c.rastered.toFixed(3).padStart(14)}  ${pct(c.rastered / FRAME_60HZ_MS)}   ${growth}`,
      );
    }
    for (const count of [4, 400]) {
      const changing = await visible.evaluate(frameCostInPage(count, FRAMES, true));
      console.log(
        `  ${count} devices, another card selected before each frame (the cards' layer repainted): ` +
          `${changing.rastered.toFixed(3)} ms with raster (${pct(changing.rastered / FRAME_60HZ_MS).trim()} of a frame)`,
      );
    }
    const perDevice = (costs[400].rastered - costs[40].rastered) / 360;
    console.log(
      `  each further device: ${(perDevice * 1000).toFixed(1)} µs a frame; ` +
        `devices that fit one 60 Hz frame: about ${Math.floor((FRAME_60HZ_MS - costs[0].rastered) / perDevice)}`,
    );

    // Idle: the default scene, left alone, visible and in a background tab.
    await visible.evaluate('location.reload(), true');
    await new Promise((resolve) => setTimeout(resolve, 500));
    const visibleTab = await openTab(browser, url, false);
    const hiddenTab = await openTab(browser, url, true);
    await visible.close();
    const [shown, hidden] = await Promise.all([idleCpu(visibleTab), idleCpu(hiddenTab)]);
    console.log(`Idle page, default scene, ${IDLE_SECONDS} s each (main-thread task time per second)`);
    console.log(
      `  visible tab (${shown.visibility}):  ${pct(shown.cpuShare)}  at ${shown.framesPerSecond.toFixed(1)} frames/s`,
    );
    console.log(
      `  hidden tab  (${hidden.visibility}):   ${pct(hidden.cpuShare)}  at ${hidden.framesPerSecond.toFixed(1)} frames/s`,
    );
    console.log(`  hidden / visible: ${(hidden.cpuShare / shown.cpuShare).toFixed(3)}`);
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
