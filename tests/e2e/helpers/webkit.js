// The real shell window driven through WebKitWebDriver: its own Xvfb display,
// its own WebKitWebDriver on a free loopback port, and a W3C WebDriver session
// on `quorvex-automation-shell --automation` (the shell over the product's page
// set), whose browsing context is the window's own web view.
//
//   const shell = await openShell();
//   await shell.navigate("quorvex://localhost/pages/app.html");
//   await shell.click(await shell.find(".app-launcher-card--chat"));
//   const shot = await shell.screenshot("launcher");   // test-results/shell/launcher.png
//   await shell.close();
//
// It builds nothing: scripts/test builds the shell first. Set
// QUORVEX_AUTOMATION_SHELL to drive another build of it.
'use strict';

const { spawn, execFile } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { ROOT, builtProgram, freePort } = require('./built-programs');
const RESULTS = path.join(ROOT, 'test-results', 'shell');
const START_URL = 'quorvex://localhost/pages/app.html';
const WINDOW_TITLE = 'Quorvex';
// How long to wait for something the shell does by itself. Waiting longer
// never makes a test pass that should fail; it only spares slow machines.
const PATIENCE_MS = 60000;
const SCREEN = { width: 1600, height: 1000 };
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

class WebDriverError extends Error {
  constructor(command, value) {
    super(`${command}: ${value.error}: ${value.message}`);
    this.name = 'WebDriverError';
    this.code = value.error;
  }
}

function shellBinary() {
  return builtProgram('quorvex-automation-shell', 'QUORVEX_AUTOMATION_SHELL', [
    'build/tests/shell/quorvex-automation-shell',
  ]);
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Calls probe() until it returns something other than null, undefined or false; returns that.
async function waitFor(what, probe, { patienceMs = PATIENCE_MS, pauseMs = 100 } = {}) {
  const deadline = Date.now() + patienceMs;
  for (;;) {
    const result = await probe();
    if (result !== null && result !== undefined && result !== false) return result;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what} after ${patienceMs} ms`);
    await pause(pauseMs);
  }
}

// The last part of a process's output, for error messages.
function outputTail(child, limit = 20000) {
  let text = '';
  const keep = (chunk) => {
    text = (text + chunk).slice(-limit);
  };
  child.stdout?.on('data', keep);
  child.stderr?.on('data', keep);
  child.once('error', (error) => keep(`cannot start: ${error.message}\n`));
  return () => text;
}

function exited(child) {
  return child.exitCode !== null || child.signalCode !== null;
}

// Ends a process (its whole group when it leads one) and waits for it.
async function stopProcess(child, { group = false } = {}) {
  if (!child || exited(child)) return;
  const done = new Promise((resolve) => child.once('exit', resolve));
  const signal = (name) => {
    try {
      process.kill(group ? -child.pid : child.pid, name);
    } catch {
      // already gone
    }
  };
  signal('SIGTERM');
  const timer = setTimeout(() => signal('SIGKILL'), 5000);
  await done;
  clearTimeout(timer);
}

// A process's state letter and process group, from /proc; null once it is gone.
function processStatus(pid) {
  try {
    // "pid (comm) state ppid pgrp …": the command name may hold spaces and parentheses.
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const [state, , group] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return { state, group: Number(group) };
  } catch {
    return null;
  }
}

// The live processes of a process group (zombies no longer count).
function liveGroupMembers(group) {
  return fs
    .readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .map(Number)
    .filter((pid) => {
      const status = processStatus(pid);
      return status !== null && status.group === group && status.state !== 'Z' && status.state !== 'X';
    });
}

// An Xvfb server on a display number it picks itself (-displayfd).
async function startDisplay() {
  const child = spawn(
    'Xvfb',
    ['-displayfd', '3', '-screen', '0', `${SCREEN.width}x${SCREEN.height}x24`, '-nolisten', 'tcp', '-noreset'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] },
  );
  const output = outputTail(child);
  const number = await new Promise((resolve, reject) => {
    let announced = '';
    const timer = setTimeout(
      () => reject(new Error(`Xvfb announced no display within ${PATIENCE_MS} ms:\n${output()}`)),
      PATIENCE_MS,
    );
    child.stdio[3].on('data', (chunk) => {
      announced += chunk;
      if (announced.includes('\n')) {
        clearTimeout(timer);
        resolve(announced.trim());
      }
    });
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb exited (${code ?? signal}) before announcing its display:\n${output()}`));
    });
  });
  return { child, name: `:${number}`, output };
}

function run(command, args, { env, input, encoding = 'utf8' } = {}) {
  return new Promise((resolve, reject) => {
    const child = execFile(
      command,
      args,
      { env, encoding, maxBuffer: 64 * 1024 * 1024, timeout: PATIENCE_MS },
      (error, stdout, stderr) => {
        if (error) reject(new Error(`${command} ${args.join(' ')} failed: ${error.message}\n${stderr}`));
        else resolve(stdout);
      },
    );
    if (input) child.stdin.end(input);
  });
}

// A binary PPM (P6, 8 bits a sample) as { width, height, pixels } with 3 bytes a pixel.
function parsePpm(data) {
  const fields = [];
  let at = 0;
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(data[at]))) at++;
    const start = at;
    while (at < data.length && !/\s/.test(String.fromCharCode(data[at]))) at++;
    fields.push(data.subarray(start, at).toString('latin1'));
  }
  if (fields[0] !== 'P6' || fields[3] !== '255') throw new Error(`unexpected image header ${fields.join(' ')}`);
  const width = Number(fields[1]);
  const height = Number(fields[2]);
  const pixels = data.subarray(at + 1, at + 1 + width * height * 3);
  if (pixels.length !== width * height * 3) throw new Error('truncated image');
  return { width, height, pixels };
}

// `home` reuses a HOME of the caller's (a restart: the web view's storage
// lies under it); the caller then owns it and removes it. Without one the
// shell gets a fresh HOME that goes with close().
async function openShell({ binary = shellBinary(), home: givenHome } = {}) {
  const home = givenHome ?? fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-webkit-home-'));
  const removeHome = () => {
    if (!givenHome) fs.rmSync(home, { recursive: true, force: true });
  };
  const started = { display: null, driver: null };
  const killOnExit = () => {
    for (const child of [started.driver, started.display]) {
      if (child && !exited(child)) {
        try {
          process.kill(child === started.driver ? -child.pid : child.pid, 'SIGKILL');
        } catch {
          // already gone
        }
      }
    }
    removeHome();
  };
  // Should the test process end without close(), everything started here goes with it.
  process.once('exit', killOnExit);

  let display;
  let driverOutput = () => '';
  let base;
  let session = null;
  let capabilities = null;

  const env = () => ({
    ...process.env,
    DISPLAY: display.name,
    HOME: home,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_RUNTIME_DIR: path.join(home, 'runtime'),
    DBUS_SESSION_BUS_ADDRESS: 'disabled:', // no bus: nothing stays behind
    NO_AT_BRIDGE: '1',
    GDK_BACKEND: 'x11',
  });

  async function call(method, route, body) {
    const command = `${method} ${route}`;
    let response;
    try {
      response = await fetch(base + route, {
        method,
        headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(PATIENCE_MS),
      });
    } catch (error) {
      const reason = error.name === 'TimeoutError' ? `no answer within ${PATIENCE_MS} ms` : error.message;
      throw new Error(`WebKitWebDriver ${command}: ${reason}\n${driverOutput()}`);
    }
    const text = await response.text();
    let answer;
    try {
      answer = JSON.parse(text);
    } catch {
      throw new Error(`WebKitWebDriver ${command}: answered ${response.status} with ${text.slice(0, 500)}`);
    }
    if (!response.ok)
      throw new WebDriverError(command, answer.value ?? { error: String(response.status), message: text });
    return answer.value;
  }

  const inSession = (method, route = '', body) => call(method, `/session/${session}${route}`, body);

  // Ending the session closes the window, and the shell then quits as it does
  // when its window is closed: WebKit's network process writes out what the
  // web view keeps (local storage among it) and ends too. Only once the shell
  // and WebKit's processes have ended, or after PATIENCE_MS, are the driver and
  // whatever is left of its group stopped.
  async function close() {
    try {
      if (session) {
        const ending = session;
        session = null;
        await call('DELETE', `/session/${ending}`).catch(() => {});
        const driver = started.driver.pid;
        await waitFor('the shell to quit', () => liveGroupMembers(driver).every((pid) => pid === driver)).catch(
          () => {},
        );
      }
    } finally {
      // The driver leads its own process group, which holds the shell and WebKit's helpers.
      await stopProcess(started.driver, { group: true });
      await stopProcess(started.display);
      process.off('exit', killOnExit);
      removeHome();
    }
  }

  // WebKitWebDriver cannot bind port 0 and name it, so it gets a port that was
  // free a moment ago; should another process take it in between, the driver
  // ends at once and another free port is tried.
  async function startDriver(attempts = 3) {
    for (let attempt = 1; ; attempt++) {
      const port = await freePort();
      base = `http://127.0.0.1:${port}`;
      const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
        env: env(),
        stdio: ['ignore', 'pipe', 'pipe'],
        detached: true,
      });
      started.driver = driver;
      driverOutput = outputTail(driver);
      try {
        await waitFor('WebKitWebDriver to listen', async () => {
          if (exited(driver))
            throw new Error(`WebKitWebDriver exited (${driver.exitCode ?? driver.signalCode}):\n${driverOutput()}`);
          return call('GET', '/status').then(
            (status) => status.ready,
            () => false,
          );
        });
        return;
      } catch (error) {
        if (!exited(driver) || attempt >= attempts) throw error;
      }
    }
  }

  try {
    fs.mkdirSync(path.join(home, 'runtime'), { mode: 0o700, recursive: true });
    display = await startDisplay();
    started.display = display.child;

    await startDriver();

    const created = await call('POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary, args: ['--automation'] },
          // Dialogs stay open until a test handles them (probePage).
          unhandledPromptBehavior: 'ignore',
          timeouts: { script: PATIENCE_MS, pageLoad: PATIENCE_MS, implicit: 0 },
        },
      },
    }).catch((error) => {
      throw new Error(`cannot start ${binary} through WebKitWebDriver: ${error.message}\n${driverOutput()}`);
    });
    session = created.sessionId;
    capabilities = created.capabilities;
  } catch (error) {
    await close();
    throw error;
  }

  const elementId = (value) => value[ELEMENT_KEY];
  const xEnv = () => ({ ...process.env, DISPLAY: display.name });

  // One round of a wait for a page that may still be navigating: runs a
  // function body in the page as execute() does, and returns null (ask
  // again) when the document it ran in unloads before it answers ("no such
  // frame": the session drives only the window's own frame). A dialog still
  // fails it ("unexpected alert open").
  async function probe(script, ...args) {
    try {
      return await inSession('POST', '/execute/sync', { script, args });
    } catch (error) {
      if (error.code === 'no such frame') return null;
      throw error;
    }
  }

  // The same, for a page that may raise dialogs meanwhile: a dialog that
  // blocks the page is recorded in `dialogs` and accepted, and null returned.
  // The script goes first because WebKitWebDriver lets a navigation under
  // way finish before it runs one and then answers "unexpected alert open"
  // while a dialog is up; a dialog's text asked for in the middle of a
  // navigation can come back as a bare "unknown error".
  async function probePage(script, dialogs, ...args) {
    try {
      return await probe(script, ...args);
    } catch (error) {
      if (error.code !== 'unexpected alert open') throw error;
    }
    dialogs.push(await inSession('GET', '/alert/text'));
    await inSession('POST', '/alert/accept', {});
    return null;
  }

  // The shell's top-level window on this display.
  async function windowId() {
    const ids = await waitFor("the shell's window", () =>
      run('xdotool', ['search', '--onlyvisible', '--name', `^${WINDOW_TITLE}$`], { env: xEnv() }).then(
        (out) => out.split(/\s+/).filter(Boolean),
        () => null,
      ),
    );
    if (ids.length !== 1) throw new Error(`expected one shell window, found ${ids.length}`);
    return ids[0];
  }

  function resultFile(name) {
    fs.mkdirSync(RESULTS, { recursive: true });
    return path.join(RESULTS, `${name}.png`);
  }

  return {
    capabilities,
    display: display.name,
    log: () => driverOutput(),
    waitFor,

    navigate: (url) => inSession('POST', '/url', { url }),
    url: () => inSession('GET', '/url'),
    title: () => inSession('GET', '/title'),
    // Runs a function body in the page; `arguments` holds args.
    execute: (script, ...args) => inSession('POST', '/execute/sync', { script, args }),
    // The same, but the page calls the last argument with the result.
    executeAsync: (script, ...args) => inSession('POST', '/execute/async', { script, args }),
    probe,
    probePage,
    find: async (css) => elementId(await inSession('POST', '/element', { using: 'css selector', value: css })),
    findAll: async (css) =>
      (await inSession('POST', '/elements', { using: 'css selector', value: css })).map(elementId),
    click: (element) => inSession('POST', `/element/${element}/click`, {}),
    // Later commands act in the frame that the <iframe> element shows, or
    // again in the window's own document (null).
    frame: (element) => inSession('POST', '/frame', { id: element === null ? null : { [ELEMENT_KEY]: element } }),
    // Types `keys` into the element as key presses ("\uE007" is Enter).
    type: (element, keys) => inSession('POST', `/element/${element}/value`, { text: keys }),
    text: (element) => inSession('GET', `/element/${element}/text`),
    // Presses and releases one key wherever the focus is ("\uE008" is Shift),
    // as a key press from the keyboard reaches the page.
    pressKey: (key) =>
      inSession('POST', '/actions', {
        actions: [
          {
            type: 'key',
            id: 'keyboard',
            actions: [
              { type: 'keyDown', value: key },
              { type: 'keyUp', value: key },
            ],
          },
        ],
      }),

    // The web view as WebKit renders it: saved as test-results/shell/<name>.png.
    async screenshot(name) {
      const png = Buffer.from(await inSession('GET', '/screenshot'), 'base64');
      const file = resultFile(name);
      fs.writeFileSync(file, png);
      const image = parsePpm(
        await run('convert', ['png:-', '-depth', '8', 'ppm:-'], { input: png, encoding: 'buffer' }),
      );
      return { file, ...image };
    },

    // The shell's whole window (menu bar and web view) as the X server shows it.
    async windowScreenshot(name) {
      const ppm = await run('import', ['-window', await windowId(), '-depth', '8', 'ppm:-'], {
        env: xEnv(),
        encoding: 'buffer',
      });
      const file = resultFile(name);
      await run('convert', ['ppm:-', file], { input: ppm });
      return { file, ...parsePpm(ppm) };
    },

    close,
  };
}

module.exports = { openShell, shellBinary, waitFor, WebDriverError, START_URL, RESULTS };
