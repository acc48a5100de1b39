// The product server where the shell's pages look for it. Inside the shell the
// pages call the production origin written into the page set when it was built
// (app-dist/assets/js/app-runtime.js), so the real quorvex-server has to listen
// on exactly that port, with a fresh data directory and trial membership, its
// AI proxy and speech service pointed at a fake upstream on a free port.
//
//   const server = await startProductionServer();   // { args: ['--config', file] } adds serve arguments
//   server.origin            // "http://127.0.0.1:8080"
//   await server.upstream.stats();
//   await server.stop();
//
// Only one of these can run on a machine at a time, and node --test runs test
// files in parallel processes: a test file takes its turn through a lock
// directory next to the port (released by stop(), or found stale when the
// process that held it is gone), so files that need it wait instead of failing.
'use strict';

const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { startServer } = require('../helpers/server.js');
const { startFakeUpstream } = require('../helpers/fake-upstream.js');

const ROOT = path.resolve(__dirname, '..', '..', '..');
const RUNTIME_SCRIPT = path.join('app-dist', 'assets', 'js', 'app-runtime.js');
const LOOPBACK_HOSTS = ['127.0.0.1', 'localhost'];

function builtProductionOrigin() {
  const source = fs.readFileSync(path.join(ROOT, RUNTIME_SCRIPT), 'utf8');
  const found = /var PRODUCTION_ORIGIN = "([^"]+)"/.exec(source);
  if (!found) throw new Error(`${RUNTIME_SCRIPT} carries no production origin: run scripts/build-app-dist`);
  return new URL(found[1]);
}

// Fails at once, naming the port, when something else already listens there.
function claimable(port) {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', (error) => {
      reject(
        new Error(
          error.code === 'EADDRINUSE'
            ? `port ${port} on 127.0.0.1 is already in use: the shell's pages call the production origin ` +
                `they were built with (${RUNTIME_SCRIPT}), so these tests must run quorvex-server on that very ` +
                'port. Stop whatever listens there and run them again.'
            : `cannot listen on 127.0.0.1:${port}: ${error.message}`,
        ),
      );
    });
    probe.listen(port, '127.0.0.1', () => probe.close(resolve));
  });
}

const TURN_PATIENCE_MS = 10 * 60 * 1000;

function processAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return error.code === 'EPERM';
  }
}

// Waits until this process holds the port's turn; returns the release function.
async function takeTurn(port) {
  const lock = path.join(os.tmpdir(), `quorvex-production-port-${port}.lock`);
  const deadline = Date.now() + TURN_PATIENCE_MS;
  for (;;) {
    try {
      fs.mkdirSync(lock);
      fs.writeFileSync(path.join(lock, 'pid'), String(process.pid));
      return () => fs.rmSync(lock, { recursive: true, force: true });
    } catch (error) {
      if (error.code !== 'EEXIST') throw error;
    }
    const holder = Number(readQuietly(path.join(lock, 'pid')));
    if (holder && !processAlive(holder)) {
      fs.rmSync(lock, { recursive: true, force: true });
      continue;
    }
    if (Date.now() > deadline) {
      throw new Error(`waited ${TURN_PATIENCE_MS} ms for ${lock} (held by process ${holder || '?'})`);
    }
    // A holder that is still writing its pid file reads as 0: wait for it too.
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

function readQuietly(file) {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch {
    return '';
  }
}

async function startProductionServer({ args = [] } = {}) {
  const production = builtProductionOrigin();
  if (production.protocol !== 'http:' || !LOOPBACK_HOSTS.includes(production.hostname)) {
    throw new Error(
      `the page set was built for ${production.origin}; these tests need one built for a ` +
        "loopback http origin (scripts/build-app-dist's default)",
    );
  }
  const port = Number(production.port || 80);
  const release = await takeTurn(port);
  try {
    return await startOnPort(production, port, release, args);
  } catch (error) {
    release();
    throw error;
  }
}

async function startOnPort(production, port, release, args) {
  await claimable(port);

  const upstream = await startFakeUpstream();
  let server;
  try {
    server = await startServer({
      port,
      trialMembership: true,
      args,
      env: {
        QUORVEX_DASHSCOPE_BASE_URL: upstream.baseUrl,
        QUORVEX_DASHSCOPE_API_KEY: 'test-dashscope-key',
        QUORVEX_DEEPSEEK_BASE_URL: upstream.baseUrl,
        QUORVEX_DEEPSEEK_API_KEY: 'test-deepseek-key',
        QUORVEX_ASR_BASE_URL: upstream.baseUrl,
        QUORVEX_ASR_API_KEY: 'test-asr-key',
      },
    });
  } catch (error) {
    await upstream.stop();
    throw error;
  }

  return {
    origin: production.origin,
    server,
    upstream,
    async stop() {
      try {
        await server.stop();
        await upstream.stop();
      } finally {
        release();
      }
    },
  };
}

module.exports = { startProductionServer };
