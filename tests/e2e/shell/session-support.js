// What the shell-window scenarios against the real product server share: the
// page addresses, the fake provider's answers, a trial member made through the
// account service, and waits that take the dialogs a page raises meanwhile.
'use strict';

const PAGES = 'quorvex://localhost/pages/';
const CHAT_PAGE = PAGES + 'search.html?from=app';
const GATE_ALERT = '您需要登录才能访问此功能。';
const { TEST_PASSWORD: PASSWORD, registerAccount } = require('../helpers/accounts');
const QWEN_ANSWER = '【qwen-turbo】通义千问模拟回答：功率因数低于 0.9 时，建议投入无功补偿装置。';
const DEEPSEEK_ANSWER = '【deepseek-chat】DeepSeek 模拟回答：变压器油温过高时，应先检查负载与冷却系统。';

let accounts = 0;

function newEmail(what) {
  accounts += 1;
  return `shell-${what}-${process.pid}-${accounts}@plant.example`;
}

// A trial member registered through the account service; resolves with its user record (token included).
function registerMember(site, what) {
  return registerAccount(site.server.origin, { email: newEmail(what) });
}

// Runs `script` in the page until it returns something truthy, accepting and
// recording the dialogs that come up meanwhile (a dialog blocks every script).
async function waitInPage(shell, what, script, alerts, ...args) {
  return shell.waitFor(what, () => shell.probePage(script, alerts, ...args));
}

async function launcherShown(shell) {
  await shell.waitFor('the launcher', () =>
    shell.probe(
      `return document.readyState === "complete" && document.querySelectorAll(".app-launcher-card").length === 4;`,
    ),
  );
}

// Once the launcher is up, puts the member's session into the shell's storage,
// with any other stored entries the test starts from (`{ selectedModel: "qwen" }`;
// a value that is not a string is stored as JSON, as the pages store it).
async function storeSession(shell, member, entries = {}) {
  await launcherShown(shell);
  const stored = {};
  for (const [key, value] of Object.entries(entries)) {
    stored[key] = typeof value === 'string' ? value : JSON.stringify(value);
  }
  await shell.execute(
    `
    localStorage.setItem("kavel_auth_token", arguments[0].token);
    localStorage.setItem("kavel_auth_user", JSON.stringify(arguments[0]));
    for (const [key, value] of Object.entries(arguments[1])) localStorage.setItem(key, value);`,
    member,
    stored,
  );
}

// Puts the member's session into the shell's storage and reopens the launcher.
async function signInAndOpenLauncher(shell, member, START_URL) {
  await storeSession(shell, member);
  await shell.navigate(START_URL);
  await launcherShown(shell);
}

async function typeInto(shell, css, text) {
  await shell.type(await shell.find(css), text);
}

// Waits for `count` animation frames, so that a window screenshot shows the
// latest change (the software renderer under Xvfb can lag a few frames behind).
async function framesDrawn(shell, count) {
  await shell.executeAsync(
    `const done = arguments[arguments.length - 1];
    let frames = arguments[0];
    (function next() { if (--frames <= 0) done(true); else requestAnimationFrame(next); })();`,
    count,
  );
}

module.exports = {
  storeSession,
  PAGES,
  CHAT_PAGE,
  GATE_ALERT,
  PASSWORD,
  QWEN_ANSWER,
  DEEPSEEK_ANSWER,
  newEmail,
  registerMember,
  waitInPage,
  launcherShown,
  signInAndOpenLauncher,
  typeInto,
  framesDrawn,
};
