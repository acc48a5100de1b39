// Outside sites and the real shell window (WebKitGTK through WebKitWebDriver):
// a link, window.open or a script's navigation to an outside page served on
// loopback goes to the user's default browser (here a stand-in registered for
// web addresses that writes down what it is given) and the window stays on its page; a file: address is
// refused outright. A page of the production origin, which the window does
// show, gets no bridge globals; the page scheme's answers carry the server's
// framing and content policy. (The microphone and framing are checked without
// a WebDriver, which answers media requests itself: tests/shell/test_outside_origins.py.)
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { openShell, START_URL } = require('../helpers/webkit');
const { startProductionServer } = require('./production-server');
const { PAGES, registerMember, waitInPage, signInAndOpenLauncher } = require('./session-support');

const SCADA_PAGE = PAGES + 'real_time_electricity_scada/real_time_electricity_SCADA.html?from=app';

const OUTSIDE_PAGE = `<!doctype html><title>O&amp;M manual</title>
<script>document.title = "outside " + (window.__QUORVEX__ !== undefined);</script>`;

let shell;
let outside;
let production;
let handOffLog;

// A stand-in browser registered in the shell's home as the desktop's default
// program for web and mail addresses: it writes down what it is given.
function standInBrowser(home) {
  const log = path.join(home, 'handed-over.txt');
  fs.writeFileSync(log, '');
  const program = path.join(home, 'stand-in-browser');
  fs.writeFileSync(program, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 });
  const applications = path.join(home, 'data', 'applications');
  fs.mkdirSync(applications, { recursive: true });
  const handlers = ['http', 'https', 'mailto'].map((scheme) => `x-scheme-handler/${scheme}`);
  fs.writeFileSync(
    path.join(applications, 'stand-in-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=${program} %u\nMimeType=${handlers.join(';')};\n`,
  );
  fs.mkdirSync(path.join(home, 'config'), { recursive: true });
  fs.writeFileSync(
    path.join(home, 'config', 'mimeapps.list'),
    `[Default Applications]\n${handlers.map((type) => `${type}=stand-in-browser.desktop`).join('\n')}\n`,
  );
  return log;
}

function startOutsideSite() {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(OUTSIDE_PAGE);
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () =>
      resolve({
        origin: `http://127.0.0.1:${server.address().port}`,
        close: () => new Promise((done) => server.close(done)),
      }),
    ),
  );
}

const handedOver = () => fs.readFileSync(handOffLog, 'utf8').split('\n').filter(Boolean);

async function waitForHandOff(count) {
  return shell.waitFor(`hand-off number ${count}`, () => handedOver().length >= count && handedOver());
}

async function onLauncher() {
  await shell.navigate(START_URL);
  await shell.waitFor('the launcher', () =>
    shell.probe(`return document.readyState === "complete" && location.href === arguments[0];`, START_URL),
  );
}

// Where the window is once a marker set now has had time to be lost: a
// document that replaced this one does not carry it.
async function stillOnLauncher() {
  return shell.execute(`return { url: location.href, marker: window.__outsideMarker === 1 };`);
}

let home;

before(async () => {
  home = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-outside-home-'));
  handOffLog = standInBrowser(home);
  outside = await startOutsideSite();
  production = await startProductionServer();
  shell = await openShell({ home });
});

after(async () => {
  if (shell) await shell.close();
  if (production) await production.stop();
  if (outside) await outside.close();
  if (home) fs.rmSync(home, { recursive: true, force: true });
});

test("a link to an outside page opens in the user's browser, not in the window", async () => {
  await onLauncher();
  const address = `${outside.origin}/manual.html?part=1`;
  await shell.execute(
    `window.__outsideMarker = 1;
    const link = document.createElement("a");
    link.id = "outside-link"; link.href = arguments[0]; link.textContent = "运维手册 O&M manual";
    link.style.cssText = "position: fixed; top: 8px; left: 8px; z-index: 2147483647; background: #fff; padding: 8px;";
    document.body.append(link);`,
    address,
  );
  await shell.click(await shell.find('#outside-link'));
  assert.deepEqual(await waitForHandOff(1), [address]);
  assert.deepEqual(await stillOnLauncher(), { url: START_URL, marker: true });
});

// A button on top of the launcher that, when clicked, opens `address` in a
// new window ("open") or sends the window there ("assign").
async function addControl(id, how, address) {
  await shell.execute(
    `window.__outsideMarker = 1;
    const [id, how, address] = arguments;
    const control = document.createElement("button");
    control.id = id; control.textContent = id;
    control.style.cssText = "position: fixed; top: 8px; left: 8px; z-index: 2147483647; padding: 8px;";
    control.addEventListener("click", () => {
      if (how === "open") window.open(address, "_blank");
      else location.href = address;
    });
    document.body.append(control);`,
    id,
    how,
    address,
  );
  return shell.find(`#${id}`);
}

test("window.open and a script's navigation to an outside page go to the browser too", async () => {
  await onLauncher();
  const opened = `${outside.origin}/opened.html`;
  const assigned = `${outside.origin}/assigned.html`;
  await shell.click(await addControl('open-outside', 'open', opened));
  await waitForHandOff(2);
  await shell.click(await addControl('assign-outside', 'assign', assigned));
  assert.deepEqual((await waitForHandOff(3)).slice(1), [opened, assigned]);
  assert.deepEqual(await stillOnLauncher(), { url: START_URL, marker: true });
});

test('a file: address is refused: nothing opens and the window stays', async () => {
  await onLauncher();
  const after = `${outside.origin}/after-refusal.html`;
  await shell.click(await addControl('file-address', 'assign', 'file:///etc/passwd'));
  // The next hand-off shows the shell has taken the refused one in turn before it.
  await shell.click(await addControl('after-refusal', 'assign', after));
  assert.deepEqual((await waitForHandOff(4)).slice(3), [after]);
  assert.deepEqual(await stillOnLauncher(), { url: START_URL, marker: true });
});

test('a production-origin page in the window gets no bridge globals', async () => {
  await shell.navigate(`${production.origin}/pages/login.html`);
  const seen = await shell.waitFor('the production page', () =>
    shell.probe(
      `
    if (document.readyState !== "complete" || location.origin !== arguments[0]) return null;
    return { bridge: window.__QUORVEX__ !== undefined, internals: window.__QUORVEX_INTERNALS__ !== undefined };`,
      production.origin,
    ),
  );
  assert.deepEqual(seen, { bridge: false, internals: false });
  await onLauncher();
  assert.equal(
    await shell.execute(`return window.__QUORVEX_INTERNALS__.origin;`),
    'quorvex://localhost',
    'the page origin keeps them',
  );
});

test("the page scheme's answers carry the server's framing and content policy", async () => {
  await onLauncher();
  const answers = await shell.executeAsync(`const done = arguments[arguments.length - 1];
    const headers = (address) => fetch(address, { cache: "no-store" }).then((response) => ({
      frameOptions: response.headers.get("X-Frame-Options"),
      policy: response.headers.get("Content-Security-Policy") || "",
      sniffing: response.headers.get("X-Content-Type-Options") }));
    Promise.all([headers("/pages/app.html"), headers("/assets/js/ai_proxy.js")]).then(done, (error) => done(String(error)));`);
  const [page, script] = answers;
  assert.equal(page.frameOptions, 'SAMEORIGIN');
  assert.match(page.policy, /frame-ancestors 'self'/);
  assert.match(page.policy, /script-src 'self'/);
  assert.equal(page.sniffing, 'nosniff');
  assert.equal(script.policy, "frame-ancestors 'self'");
});

// The SCADA wall's answer comes from a stand-in for the proxy client's stream,
// so the answer is the test's: a fake "session expired" dialog in the page's
// own classes, and a link to an outside manual.
test("a SCADA answer cannot draw the page's dialogs, and its outside link opens in the browser", async () => {
  const member = await registerMember(production, 'outside-scada');
  await signInAndOpenLauncher(shell, member, START_URL);
  const alerts = [];
  await shell.click(await shell.find('.app-launcher-card--scada'));
  await waitInPage(
    shell,
    'the SCADA wall',
    `
    return location.href === "${SCADA_PAGE}" && document.readyState === "complete" && !!window.waterMonitorInstance;`,
    alerts,
  );
  const manual = `${outside.origin}/om-manual.html`;
  await shell.execute(
    `const [manual] = arguments;
    const answer = '<div class="alert-modal active" id="session-expired"><div class="loading-overlay active">会话已过期 Session expired ' +
      '<a href="../login.html">Log in</a></div></div>\\n\\n请参阅 [运维手册 O&M manual](' + manual + ')。';
    window.AIProxy.callAlibabaStream = (messages, options, onChunk) => {
      let text = "";
      for (let at = 0; at < answer.length; at += 8) { text += answer.slice(at, at + 8); onChunk(answer.slice(at, at + 8), text); }
      return Promise.resolve({ content: text, done: true });
    };`,
    manual,
  );
  await shell.click(await shell.find('#analyze-btn'));
  const shown = await shell.waitFor('the answer on the wall', () =>
    shell.probe(`
    const body = document.getElementById("result-content");
    const link = body.querySelector("a");
    return window.waterMonitorInstance.requestStates.analyze === "completed" && link && {
      links: [...body.querySelectorAll("a")].map((a) => [a.getAttribute("href"), a.target, a.className]),
      styled: [...body.querySelectorAll("[class], [id], [style]")].filter((node) => !/^answer-outside-/.test(node.className)).length,
      activeOverlays: document.querySelectorAll(".alert-modal.active, .loading-overlay.active").length,
      text: body.innerText };`),
  );
  assert.deepEqual(shown.links, [[manual, '_blank', 'answer-outside-link']]);
  assert.equal(shown.styled, 0);
  assert.equal(shown.activeOverlays, 0);
  // The markup the answer wrote is shown as what it is, text (the one Markdown path's rule).
  assert.match(
    shown.text,
    /^<div class="alert-modal active" id="session-expired">.*会话已过期 Session expired <a href="..\/login.html">Log in<\/a>/,
  );
  const before = handedOver().length;
  await shell.click(await shell.find('#result-content a.answer-outside-link'));
  assert.deepEqual((await waitForHandOff(before + 1)).slice(before), [manual]);
  assert.equal(await shell.execute(`return location.href;`), SCADA_PAGE);
});
