// A page that holds a session another page has since replaced, in the real
// shell window against the real product server. The window shows one page at
// a time and opens no second window (window.open opens nothing in it, and a
// second start of the shell keeps local storage of its own while both run),
// so the second page is the launcher in a frame of the first: one web
// context, one local storage, two live documents, as two tabs of a browser
// are. There the member logs out and another logs in through the log-in page;
// the SCADA wall, still holding the first session, asks for an AI analysis,
// is refused (401) and sends the user to log in, and the fresh session stays
// stored, so the log-in page takes the user straight back to the wall.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { openShell, START_URL } = require('../helpers/webkit');
const { startProductionServer } = require('./production-server');
const { PAGES, PASSWORD, registerMember, waitInPage, signInAndOpenLauncher, typeInto } = require('./session-support');

const SCADA_PAGE = PAGES + 'real_time_electricity_scada/real_time_electricity_SCADA.html?from=app';
const SESSION_EXPIRED = '您的登录已过期或未登录，请重新登录。';

let site;

before(async () => {
  site = await startProductionServer();
});

after(async () => {
  if (site) await site.stop();
});

const storedSession = `return { token: localStorage.getItem("kavel_auth_token"),
  user: JSON.parse(localStorage.getItem("kavel_auth_user") || "null") };`;

test('a page holding a replaced session is refused and leaves the new session stored', async (t) => {
  const first = await registerMember(site, 'stale-first');
  const second = await registerMember(site, 'stale-second');
  const shell = await openShell();
  t.after(() => shell.close());
  await signInAndOpenLauncher(shell, first, START_URL);

  const alerts = [];
  await shell.navigate(SCADA_PAGE);
  await waitInPage(
    shell,
    'the SCADA wall',
    'return document.readyState === "complete" && !!window.waterMonitorInstance && !!window.AIProxy;',
    alerts,
  );
  assert.deepEqual(alerts, [], 'the first member meets no log-in gate');

  // The second page: the launcher, over the wall.
  await shell.execute(`const frame = document.createElement("iframe");
    frame.id = "second-page";
    frame.src = "${START_URL}";
    frame.style.cssText = "position: fixed; inset: 40px; width: 1000px; height: 680px; z-index: 2147483647; background: #fff; border: 0";
    document.body.appendChild(frame);`);
  await shell.frame(await shell.find('#second-page'));
  await shell.waitFor('the launcher in the second page', () =>
    shell.execute('return document.readyState === "complete" && !!document.getElementById("app-account-button");'),
  );
  await shell.click(await shell.find('#app-account-button'));
  await shell.click(await shell.find('#app-account-logout'));
  await shell.waitFor('the log-out', () => shell.execute('return localStorage.getItem("kavel_auth_token") === null;'));

  await shell.execute('location.href = "login.html";');
  await shell.waitFor('the log-in page in the second page', () =>
    shell.probe('return document.readyState === "complete" && !!document.getElementById("loginIdentifier");'),
  );
  await typeInto(shell, '#loginIdentifier', second.email);
  await typeInto(shell, '#loginPassword', PASSWORD);
  await shell.click(await shell.find('#loginBtn'));
  const fresh = await shell.waitFor('the second member logged in', async () => {
    const session = await shell.probe(storedSession);
    return session && session.token && session.user && session.user.email === second.email && session;
  });
  assert.notEqual(fresh.token, first.token);

  await shell.frame(null);
  await shell.execute('document.getElementById("second-page").remove();');
  const held = await shell.execute('return window.AuthManager.token;');
  assert.equal(held, first.token, 'the wall still holds the first session');

  await site.upstream.reset();
  // Marks this document, so that the wait below takes only a page loaded after it.
  await shell.execute('window.staleWall = true;');
  await shell.click(await shell.find('#analyze-btn'));
  // Refused, the wall sends the user to log in; the log-in page finds the
  // fresh session and takes the user back to the wall.
  const landed = await waitInPage(
    shell,
    'the wall again, or the log-in page without a session',
    `if (window.staleWall) return null;
    const atWall = location.href === "${SCADA_PAGE}" && document.readyState === "complete" && !!window.waterMonitorInstance;
    const loggedOut = location.pathname.endsWith("/login.html") && document.readyState === "complete" &&
      localStorage.getItem("kavel_auth_token") === null;
    return (atWall || loggedOut) && location.href;`,
    alerts,
  );
  assert.deepEqual(alerts, [SESSION_EXPIRED], 'the refused session is told once');
  assert.deepEqual(await shell.execute(storedSession), fresh, 'the fresh session stays stored');
  assert.equal(landed, SCADA_PAGE, 'the log-in page takes the user back to the wall');
  assert.deepEqual(await site.upstream.requests(), [], 'the refused request reached no provider');
});
