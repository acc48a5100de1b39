// Starts build/tests/fake_upstream/fake-openai-upstream, the OpenAI-compatible
// test server the product server's proxy is pointed at, on a free port.
//
//   const upstream = await startFakeUpstream();
//   upstream.baseUrl                       // "http://127.0.0.1:PORT"
//   await upstream.setScenario('http-500'); // every later request; '' for none
//   await upstream.requests();             // the recent requests, oldest first
//   await upstream.stop();
//
// Set QUORVEX_FAKE_UPSTREAM_BIN to use another build.
'use strict';

const { spawn } = require('node:child_process');

const { builtProgram } = require('./built-programs');

function binary() {
  return builtProgram('fake-openai-upstream', 'QUORVEX_FAKE_UPSTREAM_BIN', [
    'build/tests/fake_upstream/fake-openai-upstream',
    'build-san/tests/fake_upstream/fake-openai-upstream',
  ]);
}

function startFakeUpstream() {
  const child = spawn(binary(), ['--listen', '127.0.0.1:0'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const exited = new Promise((resolve) => child.once('exit', resolve));

  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('fake-openai-upstream printed no address:\n' + output)), 10000);
    child.stderr.on('data', (chunk) => {
      output += chunk;
    });
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const address = /^(http:\/\/\S+)$/m.exec(output);
      if (!address) return;
      clearTimeout(timer);
      const baseUrl = address[1];
      resolve({
        baseUrl,
        async setScenario(name) {
          const response = await fetch(baseUrl + '/__scenario', { method: 'POST', body: name });
          if (!response.ok) throw new Error(`fake upstream refused scenario "${name}": ${await response.text()}`);
        },
        // The last request it answered: method, path, headers and multipart parts.
        async lastRequest() {
          return (await fetch(baseUrl + '/__last_request')).json();
        },
        // The recent requests (up to 64), oldest first; reset() forgets them.
        async requests() {
          return (await fetch(baseUrl + '/__requests')).json();
        },
        async reset() {
          await fetch(baseUrl + '/__reset', { method: 'POST' });
        },
        async stats() {
          return (await fetch(baseUrl + '/__stats')).json();
        },
        async stop() {
          if (child.exitCode === null && child.signalCode === null) {
            child.kill('SIGTERM');
            await exited;
          }
        },
      });
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`fake-openai-upstream exited (${code}):\n${output}`));
    });
  });
}

module.exports = { startFakeUpstream };
