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

const { execFileSync, spawn } = require('node:child_process');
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

// A page set as served, on a loopback port.
function servePageSet(root) {
  const server = http.createServer((request, response) => {
    const relative = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '');
    const file = path.join(root, relative);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end('not found');
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The page set with the sandbox page as it was at git revision `rev`: app-dist/ with that
// revision's page and its scripts (which that page loads as files) put in.
function pageSetAt(rev) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-bench-sandbox-'));
  fs.cpSync(PAGE_SET, root, { recursive: true });
  const git = (...args) => execFileSync('git', ['-C', ROOT, ...args], { maxBuffer: 64 << 20 });
  const files = git(
    'ls-tree',
    '-r',
    '--name-only',
    rev,
    'web/pages/kavel_power_lab.html',
    'web/assets/js/sandbox',
    'web/assets/js/canvas-layer.js',
  )
    .toString()
    .split('\n')
    .filter(Boolean);
  if (!files.includes('web/pages/kavel_power_lab.html')) throw new Error(`${rev} has no sandbox page`);
  for (const file of files) {
    const to = path.join(root, file.replace(/^web\//, ''));
    fs.mkdirSync(path.dirname(to), { recursive: true });
    fs.writeFileSync(to, git('show', `${rev}:${file}`));
  }
  return root;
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
  const started = `${SANDBOX_IN_PAGE}.view.vizInitialised && !!window.katex`;
  while (!(await tab.evaluate(started).catch(() => false))) {
    if (Date.now() > deadline) throw new Error('the sandbox did not start');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return tab;
}

// In the page: the sandbox's plant, view and drawing, whether the page publishes them as
// PowerLab.page or (a page of an earlier revision) as top-level variables.
const SANDBOX_IN_PAGE = `(() => {
  const P = window.PowerLab && window.PowerLab.page;
  if (!P) return { plant: window, view: window, createDevice: window.createDevice, refresh: window.syncViews,
    drawScene: window.drawScene, FLOW_STEP: window.FLOW_STEP, defaultScene: window.createDefaultScene };
  return { plant: P.plant, view: P.view, createDevice: (kind, x, y) => PowerLab.model.createDevice(P.plant, kind, x, y),
    refresh: P.refresh, drawScene: P.scene.drawScene, FLOW_STEP: PowerLab.scene.FLOW_STEP,
    defaultScene: () => PowerLab.model.createDefaultScene(P.plant) };
})()`;

// What changes before each frame of a "change" run, at the device `d` (the last one, on top).
const CHANGES = {
  selected: 'another card selected',
  moved: 'the card being dragged moved 3 px (selected, on top, as a press leaves it)',
  value: "a load's value changed (its resistance)",
  switched: 'a card switched off and on',
  added: 'a device put in, selected (and dropped on the bin the frame after)',
};

// Runs in the page: a scene of `count` devices of the four kinds in a grid, then FRAMES frames timed.
// With `change` the scene changes that way before each frame (see CHANGES). Fails when the scene
// has no live wire to animate.
function frameCostInPage(count, frames, change = '') {
  return `(() => {
    const lab = ${SANDBOX_IN_PAGE};
    const { plant, view } = lab;
    const ctx = document.getElementById('sandboxCanvas').getContext('2d');
    const kinds = ['line', 'cold', 'solar', 'bess'];
    const place = (i) => [210 + (i * 37) % Math.max(1, view.viewW - 360), 150 + (i * 53) % Math.max(1, view.viewH - 260)];
    plant.devices = [];
    for (let i = 0; i < ${count}; i++) plant.devices.push(lab.createDevice(kinds[i % 4], ...place(i)));
    plant.selectedDevice = plant.devices[0] || null;
    plant.maxCurrent = 1e9;
    lab.refresh({ rebuildCalc: true });
    if (${count} > 0 && !plant.devices.some((d) => d.isLive)) throw new Error('no live wire in the scene: nothing to animate');
    let n = 0;
    const changes = {
      selected: () => { plant.selectedDevice = plant.devices[n % plant.devices.length]; },
      moved: () => {
        const d = plant.devices[plant.devices.length - 1];
        plant.selectedDevice = d;
        d.x += n % 2 ? 3 : -3;
      },
      value: () => { const d = plant.devices.filter((x) => x.isLoad).pop(); d.resistance = 30 + n % 7; },
      switched: () => { const d = plant.devices[plant.devices.length - 2]; d.isOn = !d.isOn; },
      added: () => {
        if (n % 2) {
          plant.devices.pop();
          plant.selectedDevice = null;
        } else {
          plant.devices.push(lab.createDevice(kinds[n % 4], ...place(n * 7 + 3)));
          plant.selectedDevice = plant.devices[plant.devices.length - 1];
        }
      },
    };
    const change = changes[${JSON.stringify(change)}] || null;
    const frame = () => {
      if (change) change();
      n += 1;
      view.particleOffset -= lab.FLOW_STEP;
      lab.drawScene(ctx);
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
    return { script: median(script), rastered: median(rastered), view: [view.viewW, view.viewH] };
  })()`;
}

async function idleCpu(tab) {
  const offset = `${SANDBOX_IN_PAGE}.view.particleOffset`;
  const frame0 = await tab.evaluate(offset);
  const task0 = await tab.taskSeconds();
  const wall0 = Date.now();
  await new Promise((resolve) => setTimeout(resolve, IDLE_SECONDS * 1000));
  const task1 = await tab.taskSeconds();
  const frames = Math.round((frame0 - (await tab.evaluate(offset))) / 1.15);
  const wall = (Date.now() - wall0) / 1000;
  return {
    cpuShare: (task1 - task0) / wall,
    framesPerSecond: frames / wall,
    visibility: await tab.evaluate('document.visibilityState'),
  };
}

const pct = (x) => (x * 100).toFixed(2).padStart(7) + ' %';

// The frame table of one page set: the full frame at each device count, and a frame after each
// kind of change at 4 and 400 devices. Returns the figures by row name.
async function frameTable(tab, title) {
  const rows = {};
  console.log(`${title}: median of ${FRAMES} frames; share of a 60 Hz frame of ${FRAME_60HZ_MS.toFixed(1)} ms`);
  const costs = {};
  for (const count of DEVICE_COUNTS) costs[count] = await tab.evaluate(frameCostInPage(count, FRAMES));
  console.log(`  canvas ${costs[4].view.join('x')} CSS px`);
  console.log('  devices   script ms  of 60 Hz   with raster ms  of 60 Hz   growth over 4 devices');
  for (const count of DEVICE_COUNTS) {
    const c = costs[count];
    rows[`${count} devices`] = c.rastered;
    const growth = count === 0 ? '' : (c.rastered / costs[4].rastered).toFixed(2) + 'x';
    console.log(
      `  ${String(count).padStart(7)}   ${c.script.toFixed(3).padStart(9)}  ${pct(c.script / FRAME_60HZ_MS)}   ` +
        `${c.rastered.toFixed(3).padStart(14)}  ${pct(c.rastered / FRAME_60HZ_MS)}   ${growth}`,
    );
  }
  for (const count of [4, 400]) {
    for (const [change, what] of Object.entries(CHANGES)) {
      const c = await tab.evaluate(frameCostInPage(count, FRAMES, change));
      rows[`${count} devices, ${what}`] = c.rastered;
      console.log(
        `  ${count} devices, ${what} before each frame: ` +
          `${c.rastered.toFixed(3)} ms with raster (${pct(c.rastered / FRAME_60HZ_MS).trim()} of a frame)`,
      );
    }
  }
  return rows;
}

// bench/sandbox/run [--against REV]: with a revision, that revision's sandbox page is measured
// first in the same browser, and each row is also given as a ratio against it.
async function main() {
  if (!fs.existsSync(path.join(PAGE_SET, 'pages', 'kavel_power_lab.html'))) {
    throw new Error('app-dist/ has no sandbox page: run scripts/build-app-dist');
  }
  const against = process.argv.indexOf('--against');
  const rev = against === -1 ? null : process.argv[against + 1];
  const referenceRoot = rev ? pageSetAt(rev) : null;
  const server = await servePageSet(PAGE_SET);
  const referenceServer = referenceRoot ? await servePageSet(referenceRoot) : null;
  const browser = await startChromium();
  const url = `http://127.0.0.1:${server.address().port}/pages/kavel_power_lab.html`;
  try {
    let before = null;
    if (referenceServer) {
      const referenceUrl = `http://127.0.0.1:${referenceServer.address().port}/pages/kavel_power_lab.html`;
      const referenceTab = await openTab(browser, referenceUrl, false);
      before = await frameTable(referenceTab, `Sandbox canvas frame cost at ${rev}`);
      await referenceTab.close();
    }
    const visible = await openTab(browser, url, false);
    const after = await frameTable(visible, 'Sandbox canvas frame cost, this tree');
    if (before) {
      console.log(`This tree against ${rev} (with raster, same browser, same run)`);
      for (const [row, ms] of Object.entries(after)) {
        if (row.startsWith('0 ')) continue;
        console.log(`  ${row}: ${before[row].toFixed(2)} -> ${ms.toFixed(2)} ms (${(ms / before[row]).toFixed(3)}x)`);
      }
    }

    // Idle: the default scene, left alone, visible and in a background tab (the sandbox
    // remembers its plant when it is left: leave it with the default scene).
    await visible.evaluate(`${SANDBOX_IN_PAGE}.defaultScene(), location.reload(), true`);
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
    if (referenceServer) referenceServer.close();
    if (referenceRoot) fs.rmSync(referenceRoot, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
