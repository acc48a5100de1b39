// The window's Account menu in the real shell against the real product server:
// chosen from the keyboard, "Log Out" ends the session on the server and clears
// the stored session and conversation, as the pages' log-out does, and
// "Account and Sign-in…" shows the launcher's account entry with who is logged in.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const { openShell } = require('../helpers/webkit');
const { startProductionServer } = require('./production-server');
const { PAGES, registerMember, framesDrawn, storeSession } = require('./session-support');

const MENUS_BEFORE_ACCOUNT = 5; // Quorvex, File, Edit, View, Window
const ENTRY = 1;
const LOG_OUT = 4;

let site;

before(async () => {
  site = await startProductionServer();
});

after(async () => {
  if (site) await site.stop();
});

function xdotool(shell, ...args) {
  return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: shell.display }, encoding: 'utf8' });
}

function topLevelWindows(shell) {
  let out = '';
  try {
    out = xdotool(shell, 'search', '--onlyvisible', '--maxdepth', '1', '--name', '.*');
  } catch {
    out = ''; // no match is an exit status of 1
  }
  return new Set(out.split(/\s+/).filter(Boolean));
}

// Opens the menu bar with F10 and activates the `row`th item of the Account menu.
async function chooseAccountItem(shell, row) {
  const [window] = xdotool(shell, 'search', '--onlyvisible', '--name', '^Quorvex$').split(/\s+/);
  xdotool(shell, 'windowfocus', '--sync', window);
  const before = topLevelWindows(shell);
  xdotool(shell, 'key', '--delay', '60', 'F10');
  const menus = await shell.waitFor('the menu to open', () => {
    const opened = [...topLevelWindows(shell)].filter((id) => !before.has(id));
    return opened.length > 0 && opened;
  });
  xdotool(
    shell,
    'key',
    '--delay',
    '60',
    ...Array(MENUS_BEFORE_ACCOUNT).fill('Right'),
    ...Array(row).fill('Down'),
    'Return',
  );
  await shell.waitFor('the menu to close', () => menus.every((id) => !topLevelWindows(shell).has(id)));
}

async function sessionStatus(token) {
  const response = await fetch(site.server.origin + '/api/auth/me', { headers: { Authorization: 'Bearer ' + token } });
  return response.status;
}

test("the shell's Account menu: who is logged in, and a log-out that ends the session and the conversation", async (t) => {
  const member = await registerMember(site, 'account-menu');
  const shell = await openShell();
  t.after(() => shell.close());
  await storeSession(shell, member, { chatHistory: [{ role: 'user', content: '谐波' }] });
  await shell.navigate(PAGES + 'search.html?from=app');
  await shell.waitFor('the chat page', () => shell.probe(`return document.readyState === "complete";`));

  await chooseAccountItem(shell, ENTRY);
  const shown = await shell.waitFor("the launcher's account entry, open", () =>
    shell.probe(`
    const panel = document.getElementById("app-account-panel");
    return panel && !panel.hidden && document.getElementById("app-account-who").textContent;`),
  );
  assert.equal(shown, '已登录：' + member.email);
  await framesDrawn(shell, 3);
  await shell.windowScreenshot('first-hour-2-shell-account-entry');

  await chooseAccountItem(shell, LOG_OUT);
  const left = await shell.waitFor('the log-out', () =>
    shell.probe(`
    return document.getElementById("app-account-status") &&
      document.getElementById("app-account-status").textContent === "已退出登录" &&
      ["kavel_auth_token", "kavel_auth_user", "chatHistory"].filter((key) => localStorage.getItem(key) !== null);`),
  );
  assert.deepEqual(left, [], 'session and conversation are gone from storage');
  assert.equal(await sessionStatus(member.token), 401, 'the session ended on the server');
});
