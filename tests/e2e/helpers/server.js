// Starts the real product server for a browser test: build/…/quorvex-server
// serving app-dist/ on a free loopback port with a fresh data directory.
//
//   const server = await startServer({ env: { QUORVEX_SMTP_URL: "" }, trialMembership: true });
//   await page.goto(server.origin + "/pages/app.html");
//   await server.stop();
//
// It builds nothing: scripts/test builds app-dist/ and the sanitized server
// (build-san/) first and names it in QUORVEX_SERVER_BIN; without that setting
// the first of build/'s and build-san/'s servers found is used.
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { ROOT, builtProgram } = require('./built-programs');
const PAGE_SET = path.join(ROOT, 'app-dist');
const START_TIMEOUT_MS = 20000;

function serverBinary() {
  return builtProgram('quorvex-server', 'QUORVEX_SERVER_BIN', [
    'build/server/quorvex-server',
    'build/quorvex-server',
    'build-san/server/quorvex-server',
  ]);
}

// The server's own QUORVEX_* settings come only from the test, never from the caller's shell.
function serverEnvironment(env, trialMembership) {
  const clean = Object.fromEntries(Object.entries(process.env).filter(([name]) => !name.startsWith('QUORVEX_')));
  return { ...clean, ...(trialMembership ? { QUORVEX_TRIAL_MEMBERSHIP: '1' } : {}), ...env };
}

async function waitUntilAnswering(origin, child, output) {
  const deadline = Date.now() + START_TIMEOUT_MS;
  while (Date.now() < deadline) {
    if (child.exitCode !== null || child.signalCode !== null) {
      throw new Error(`quorvex-server exited (${child.exitCode ?? child.signalCode}) before answering:\n${output()}`);
    }
    try {
      const response = await fetch(origin + '/pages/app.html', { signal: AbortSignal.timeout(1000) });
      await response.arrayBuffer();
      return;
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
  throw new Error(`quorvex-server did not answer on ${origin} within ${START_TIMEOUT_MS} ms:\n${output()}`);
}

// The origin the server's start line names ("… on http://127.0.0.1:PORT; data in …").
function announcedOrigin(child, output) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(
      () => finish(new Error(`quorvex-server announced no address within ${START_TIMEOUT_MS} ms:\n${output()}`)),
      START_TIMEOUT_MS,
    );
    const look = () => {
      const found = / on (http:\/\/127\.0\.0\.1:\d+)[;,\s]/.exec(output());
      if (found) finish(null, found[1]);
    };
    const exited = () =>
      finish(new Error(`quorvex-server exited (${child.exitCode ?? child.signalCode}) before answering:\n${output()}`));
    function finish(error, origin) {
      clearTimeout(timer);
      child.stdout.off('data', look);
      child.off('exit', exited);
      if (error) reject(error);
      else resolve(origin);
    }
    child.stdout.on('data', look);
    child.once('exit', exited);
    look();
  });
}

// `port` fixes the loopback port (the pages of the desktop shell call the
// production origin they were built with); by default a free one is picked.
// `pages` serves another page-set folder than app-dist/.
// `args` go after the usual ones ("--config", file).
async function startServer({ env = {}, trialMembership = false, port: fixedPort, pages, args = [] } = {}) {
  const binary = serverBinary();
  if (!pages && !fs.existsSync(path.join(PAGE_SET, 'pages', 'app.html'))) {
    throw new Error('app-dist/ is missing or incomplete: run scripts/build-app-dist');
  }
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-e2e-data-'));
  // Port 0: the server binds a free port itself and names it in its start line,
  // so no other process can take the port between choosing and binding it.
  const child = spawn(
    binary,
    ['serve', '--pages', pages ?? PAGE_SET, '--listen', `127.0.0.1:${fixedPort ?? 0}`, '--data', dataDir, ...args],
    {
      env: serverEnvironment(env, trialMembership),
      stdio: ['ignore', 'pipe', 'pipe'],
    },
  );
  let log = '';
  const keep = (chunk) => {
    log = (log + chunk).slice(-20000);
  };
  child.once('error', (error) => keep(`cannot start ${binary}: ${error.message}\n`));
  child.stdout.on('data', keep);
  child.stderr.on('data', keep);
  const exited = new Promise((resolve) => child.once('exit', resolve));
  // Should the test process end without stop(), the server goes with it.
  const killOnExit = () => child.kill('SIGKILL');
  process.once('exit', killOnExit);

  async function stop() {
    process.off('exit', killOnExit);
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    }
    fs.rmSync(dataDir, { recursive: true, force: true });
  }

  let origin;
  try {
    origin = await announcedOrigin(child, () => log);
    await waitUntilAnswering(origin, child, () => log);
  } catch (error) {
    await stop();
    throw error;
  }
  const port = Number(new URL(origin).port);
  return { origin, port, dataDir, stop, log: () => log };
}

module.exports = { startServer, serverBinary };
