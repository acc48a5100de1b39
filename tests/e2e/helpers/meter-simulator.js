// The meter simulator (quorvex-meter-simulator, built with the C++ suites) for
// browser tests: a Modbus TCP meter on a free loopback port serving the meter
// map of one source of a configuration file, driven by commands on its input
// ("set voltage 235", "stall", "behave", …).
//
//   const meter = await startMeterSimulator(configFile, "room-1");
//   await meter.command("set voltage 235");
//   await meter.stop();
//
//   const { meter, serverArgs } = await startRoomMeter('park');   // room-1, polled every second
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { builtProgram } = require('./built-programs');

const START_TIMEOUT_MS = 10000;

function simulatorBinary() {
  return builtProgram('quorvex-meter-simulator', 'QUORVEX_METER_SIMULATOR_BIN', [
    'build-san/tests/meter_simulator/quorvex-meter-simulator',
    'build/tests/meter_simulator/quorvex-meter-simulator',
  ]);
}

// Resolves once the simulator has printed `pattern` (a RegExp), with the match.
function waitForOutput(child, output, pattern, what) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(
      () => finish(new Error(`meter simulator: no ${what} within ${START_TIMEOUT_MS} ms:\n${output()}`)),
      START_TIMEOUT_MS,
    );
    const look = () => {
      const found = pattern.exec(output());
      if (found) finish(null, found);
    };
    const exited = () =>
      finish(new Error(`meter simulator exited (${child.exitCode ?? child.signalCode}):\n${output()}`));
    function finish(error, found) {
      clearTimeout(timer);
      child.stdout.off('data', look);
      child.off('exit', exited);
      if (error) reject(error);
      else resolve(found);
    }
    child.stdout.on('data', look);
    child.once('exit', exited);
    look();
  });
}

async function startMeterSimulator(configFile, sourceId, { scenario = 'steady' } = {}) {
  const child = spawn(
    simulatorBinary(),
    ['--config', configFile, '--source', sourceId, '--port', '0', '--scenario', scenario],
    {
      stdio: ['pipe', 'pipe', 'pipe'],
    },
  );
  let log = '';
  child.stdout.on('data', (chunk) => {
    log += chunk;
  });
  child.stderr.on('data', (chunk) => {
    log += chunk;
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const killOnExit = () => child.kill('SIGKILL');
  process.once('exit', killOnExit);
  const found = await waitForOutput(child, () => log, / on 127\.0\.0\.1:(\d+) /, 'start line');
  let commands = 0;
  return {
    port: Number(found[1]),
    // Resolves once the simulator has taken the command.
    async command(line) {
      commands += 1;
      const before = log.split('\n').filter((l) => l.startsWith('ok: ')).length;
      child.stdin.write(line + '\n');
      const escaped = line.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
      await waitForOutput(
        child,
        () =>
          log
            .split('\n')
            .filter((l) => l.startsWith('ok: '))
            .slice(before)
            .join('\n') + '\n',
        new RegExp('^ok: ' + escaped + '$', 'm'),
        `answer to "${line}" (#${commands})`,
      );
    },
    async stop() {
      process.off('exit', killOnExit);
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        await exited;
      }
    },
  };
}

// The configuration of one Modbus room, `room-1` ("1号配电室"), polled every
// second: the meter map the simulator serves and the server reads.
function oneRoomConfig(port, siteType) {
  return {
    telemetry: {
      sources: [
        {
          id: 'room-1',
          name: '1号配电室',
          site_type: siteType,
          protocol: 'modbus-tcp',
          host: '127.0.0.1',
          port,
          poll_seconds: 1,
          timeout_ms: 300,
          points: {
            voltage: { address: 0, type: 'float32' },
            frequency: { address: 2, type: 'float32' },
            thd: { address: 4, type: 'uint16', scale: 0.1 },
            unbalance: { address: 5, type: 'uint16', scale: 0.1 },
            temperature: { address: 6, type: 'int16', scale: 0.1 },
            power_factor: { table: 'input', address: 10, type: 'int16', scale: 0.001 },
          },
        },
      ],
    },
  };
}

// A simulated meter for `room-1` and the server arguments that make a
// quorvex-server poll it: { meter, serverArgs }.
async function startRoomMeter(siteType) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-live-'));
  fs.writeFileSync(path.join(dir, 'map.json'), JSON.stringify(oneRoomConfig(1, siteType)));
  const meter = await startMeterSimulator(path.join(dir, 'map.json'), 'room-1');
  fs.writeFileSync(path.join(dir, 'server.json'), JSON.stringify(oneRoomConfig(meter.port, siteType)));
  const stopMeter = meter.stop;
  meter.stop = async () => {
    await stopMeter();
    fs.rmSync(dir, { recursive: true, force: true });
  };
  return { meter, serverArgs: ['--config', path.join(dir, 'server.json')] };
}

module.exports = { startMeterSimulator, startRoomMeter, simulatorBinary };
