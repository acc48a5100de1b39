// The real pages in the real shell window against the real product server,
// which listens on the production origin the pages were built with: an account
// made and logged into through the log-in page stays logged in after the shell
// quits and starts again on the same HOME, and the launcher's chat card leads
// to a question whose two answers (compare mode) stream onto the screen.
//
// Other scenarios on the same server live beside this file (*-session.test.js);
// the server on the production port is taken in turns (production-server.js).
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { openShell, START_URL } = require('../helpers/webkit');
const { startProductionServer } = require('./production-server');

const {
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
} = require('./session-support');

// The scripts that carry the production origin: the runtime record, the session client, the proxy client.
const SERVER_CLIENTS = ['app-runtime.js', 'authing-auth.js', 'ai_proxy.js'];

let site;

before(async () => {
  site = await startProductionServer();
});

after(async () => {
  if (site) await site.stop();
});

function temporaryHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-shell-session-'));
  return { home, remove: () => fs.rmSync(home, { recursive: true, force: true }) };
}

// The account service's record for a session token, asked from outside the shell.
async function accountOf(token) {
  const response = await fetch(site.server.origin + '/api/auth/me', { headers: { Authorization: 'Bearer ' + token } });
  return response.json();
}

// The production origin each script that calls the server carries, in the shell's own copy of the page set.
async function shellsProductionOrigins(shell) {
  return shell.executeAsync(
    `const done = arguments[arguments.length - 1];
    Promise.all(arguments[0].map((script) => fetch("/assets/js/" + script).then((response) => response.text())
      .then((source) => [script, (/PRODUCTION_ORIGIN = ['"]([^'"]+)['"]/.exec(source) || [])[1]])))
      .then((found) => done(Object.fromEntries(found)), (error) => done(String(error)));`,
    SERVER_CLIENTS,
  );
}

test('log in once, quit, start again: still logged in', async (t) => {
  const { home, remove } = temporaryHome();
  t.after(remove);
  const email = newEmail('login');
  const alerts = [];

  const first = await openShell({ home });
  let token;
  try {
    await launcherShown(first);
    assert.deepEqual(
      await shellsProductionOrigins(first),
      Object.fromEntries(SERVER_CLIENTS.map((script) => [script, site.origin])),
      "the shell's pages call the origin the server listens on (a shell built from an older page set calls elsewhere)",
    );
    await first.click(await first.find('.app-launcher-card--chat'));
    const login = await waitInPage(
      first,
      'the log-in page',
      `
      return document.readyState === "complete" && location.href.startsWith("${PAGES}login.html?") &&
        !!document.getElementById("registerTab") && location.href;`,
      alerts,
    );
    assert.deepEqual(alerts, [GATE_ALERT], "the chat's gate asks a visitor to log in");
    assert.equal(new URL(login).searchParams.get('redirect'), CHAT_PAGE);

    await first.click(await first.find('#registerTab'));
    await typeInto(first, '#registerEmail', email);
    await typeInto(first, '#registerPassword', PASSWORD);
    await typeInto(first, '#registerPasswordConfirm', PASSWORD);
    await first.click(await first.find('#registerBtn'));
    // Registered: the page goes back to the log-in tab with the e-mail filled in.
    const registered = await first.waitFor('the log-in tab after registering', () =>
      first.probe(`
      const refusal = document.querySelector("#message.error.show");
      if (refusal) return { refusal: refusal.textContent };
      return !document.getElementById("loginForm").hidden && { identifier: document.getElementById("loginIdentifier").value };`),
    );
    assert.deepEqual(registered, { identifier: email });

    await typeInto(first, '#loginPassword', PASSWORD);
    await first.click(await first.find('#loginBtn'));
    await waitInPage(
      first,
      'the return to the chat page',
      `return document.readyState === "complete" && location.href === "${CHAT_PAGE}";`,
      alerts,
    );
    assert.deepEqual(alerts, [GATE_ALERT], 'logged in, the chat page lets the member in');

    const stored = await first.execute(`return {
      token: localStorage.getItem("kavel_auth_token"),
      user: JSON.parse(localStorage.getItem("kavel_auth_user") || "null") };`);
    token = stored.token;
    assert.ok(token, 'the session token is kept in local storage');
    assert.equal(stored.user.email, email);
    const account = await accountOf(token);
    assert.equal(account.success, true, 'the account service knows the stored token');
    assert.equal(account.user.email, email);
  } finally {
    // Ends the session: the window closes and the shell quits by itself, as a user's close would.
    await first.close();
  }

  const second = await openShell({ home });
  const laterAlerts = [];
  try {
    assert.equal(await second.url(), START_URL, 'the new shell starts on the launcher');
    await second.navigate(PAGES + 'user_web.html');
    // The user centre asks the account service with the stored token before it shows the account.
    const shown = await waitInPage(
      second,
      'the user centre or the log-in page',
      `
      const email = document.getElementById("userEmail");
      const away = !location.href.startsWith(arguments[0]);
      return document.readyState === "complete" && (away || (!!email && email.textContent !== "-")) && {
        url: location.href,
        email: email && email.textContent,
        member: !!document.querySelector("#memberStatus.member-status--active"),
        token: localStorage.getItem("kavel_auth_token"),
      };`,
      laterAlerts,
      PAGES + 'user_web.html',
    );
    assert.deepEqual(laterAlerts, [], 'no dialog after the restart');
    assert.deepEqual(shown, { url: PAGES + 'user_web.html', email, member: true, token });
    await second.screenshot('user-centre-after-restart-1280x800');
  } finally {
    await second.close();
  }
});

// The latest compare row's two cards and the question above it, as shown.
function chatScreen() {
  const row = [...document.querySelectorAll('#chat-messages .compare-container')].at(-1);
  const question = [...document.querySelectorAll('#chat-messages .message.user')].at(-1);
  return {
    busy:
      !!window.KavelApp.chat.currentAbortController ||
      !!document.querySelector('#chat-messages .typing-row') ||
      document.getElementById('messageInput').disabled,
    question: question ? question.querySelector('.message-content').innerText.trim() : null,
    cards: row
      ? [...row.querySelectorAll('.model-response-card')].map((card) => ({
          model: card.classList.contains('qwen') ? 'qwen' : 'deepseek',
          text: card.querySelector('.model-card-content').innerText.trim(),
        }))
      : [],
  };
}

// Notes every text each answer card shows while its answer streams in.
function recordCardTexts() {
  window.cardTexts = { qwen: [], deepseek: [] };
  new MutationObserver(() => {
    for (const card of document.querySelectorAll('#chat-messages .model-response-card')) {
      const model = card.classList.contains('qwen') ? 'qwen' : 'deepseek';
      window.cardTexts[model].push(card.querySelector('.model-card-content').textContent);
    }
  }).observe(document.getElementById('chat-messages'), { childList: true, subtree: true, characterData: true });
}

test("launcher, AI 对话, a question: both models' answers stream onto the screen", async (t) => {
  const member = await registerMember(site, 'chat');

  const shell = await openShell();
  t.after(() => shell.close());
  // Logged in as the session client keeps it.
  await signInAndOpenLauncher(shell, member, START_URL);

  const alerts = [];
  await shell.click(await shell.find('.app-launcher-card--chat'));
  await waitInPage(
    shell,
    'the chat page',
    `
    return document.readyState === "complete" && location.href === "${CHAT_PAGE}" &&
      !!window.KavelApp && !!window.callDualModelCompare;`,
    alerts,
  );
  assert.deepEqual(alerts, [], 'a member meets no log-in gate');
  const earlier = await site.upstream.stats();

  const question = '功率因数与油温，各说一句';
  // Pieces well apart, so that each arrives as its own read however busy the machine is.
  await site.upstream.setScenario('normal:80');
  await shell.execute(`(${recordCardTexts})();`);
  await typeInto(shell, '#main-search-input', question);
  await shell.click(await shell.find('#initial-send-btn'));
  const screen = await shell.waitFor('both answers', async () => {
    const state = await shell.execute(`return (${chatScreen})();`);
    return !state.busy && state.cards.length === 2 && state.cards.every((card) => card.text !== '') && state;
  });

  assert.equal(screen.question, question);
  assert.deepEqual(screen.cards, [
    { model: 'qwen', text: QWEN_ANSWER },
    { model: 'deepseek', text: DEEPSEEK_ANSWER },
  ]);
  // Each card showed part of its answer before the whole of it. How many parts
  // it showed depends on how the pieces were read on a busy machine (several
  // can arrive in one read), so one is what is asked.
  const seen = await shell.execute('return window.cardTexts;');
  for (const [model, answer] of [
    ['qwen', QWEN_ANSWER],
    ['deepseek', DEEPSEEK_ANSWER],
  ]) {
    const partial = [...new Set(seen[model])].filter(
      (text) => text !== '' && text !== answer && answer.startsWith(text),
    );
    assert.ok(partial.length >= 1, `the ${model} card filled in piece by piece (${JSON.stringify(seen[model])})`);
  }
  await site.upstream.setScenario('');
  const stats = await site.upstream.stats();
  assert.deepEqual(
    { requests: stats.requests - earlier.requests, streams: stats.streams_started - earlier.streams_started },
    { requests: 2, streams: 2 },
    'the proxy asked for one streamed answer from each model',
  );

  // Two frames after the last change, so the picture shows it.
  await shell.executeAsync(`const done = arguments[arguments.length - 1];
    requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`);
  const shot = await shell.windowScreenshot('chat-streamed-answer-1280x800');
  assert.equal(shot.width, 1280);
  assert.ok(shot.height > 800, 'the whole window: menu bar and the 800 px web view');
});
