// Finding the programs the build made, and free loopback ports for them.
'use strict';

const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..', '..');

// The program named by the environment variable `envName`, else the first of
// `candidates` (paths below the repository) that exists; a clear error otherwise.
function builtProgram(name, envName, candidates) {
  const chosen = process.env[envName];
  if (chosen) {
    if (!fs.existsSync(chosen)) throw new Error(`${envName}=${chosen} does not exist`);
    return path.resolve(chosen);
  }
  const paths = candidates.map((candidate) => path.join(ROOT, candidate));
  const found = paths.find((candidate) => fs.existsSync(candidate));
  if (!found) {
    throw new Error(
      `${name} not found (looked for ${candidates.join(', ')}): build it first with scripts/test, ` +
        'or cmake -S . -B build -G Ninja && cmake --build build',
    );
  }
  return found;
}

// A port nobody listens on right now (the caller binds it soon after).
function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.unref();
    probe.on('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

module.exports = { ROOT, builtProgram, freePort };
