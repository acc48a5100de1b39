// What the chat browser tests share: the real quorvex-server whose proxy talks
// to two fake upstreams (one for Qwen, one for DeepSeek, so each side can be
// made to misbehave alone), a Chromium tab session that came through the
// launcher (the pages then use the production origin, routed to the test
// server), and members registered through the real account service.
'use strict';

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { startServer, serverBinary } = require('../helpers/server.js');
const { launchBrowser, recordDialogsAndErrors } = require('../helpers/browser.js');
const { startFakeUpstream } = require('../helpers/fake-upstream.js');
const { builtProductionOrigin, originsResolvedTo, startTabsInAppMode } = require('../helpers/routing.js');

const ROOT = path.resolve(__dirname, '..', '..', '..');
const SHOTS = path.join(ROOT, 'test-results', 'chat');
const { registerAccount } = require('../helpers/accounts');

let accounts = 0;

// `browserArgs` adds Chromium switches (fake capture devices), `serverArgs`
// arguments of `quorvex-server serve` (a configuration file); the speech
// service is the Qwen fake's transcription endpoint.
async function openChatSite({ browserArgs = [], serverArgs = [] } = {}) {
  const qwen = await startFakeUpstream();
  const deepseek = await startFakeUpstream();
  const server = await startServer({
    trialMembership: true,
    args: serverArgs,
    env: {
      QUORVEX_DASHSCOPE_BASE_URL: qwen.baseUrl,
      QUORVEX_DASHSCOPE_API_KEY: 'test-dashscope-key',
      QUORVEX_DEEPSEEK_BASE_URL: deepseek.baseUrl,
      QUORVEX_DEEPSEEK_API_KEY: 'test-deepseek-key',
      QUORVEX_ASR_BASE_URL: qwen.baseUrl,
      QUORVEX_ASR_API_KEY: 'test-asr-key',
    },
  });
  // The proxy client carries the production origin inline; its requests go to
  // the test server (at the network level, so the browser's cache stays on).
  const production = originsResolvedTo(server, [builtProductionOrigin('ai_proxy.js')]);
  const browser = await launchBrowser({ args: [...browserArgs, production] });
  await startTabsInAppMode(browser);

  return {
    server,
    browser,
    upstreams: { qwen, deepseek },
    url: (pagePath) => server.origin + pagePath,

    // A member (trial membership), registered through the real account service.
    async newMember() {
      accounts += 1;
      return registerAccount(server.origin, { email: `chat-${process.pid}-${accounts}@plant.example` });
    },

    revokeMembership(email) {
      execFileSync(serverBinary(), ['admin', 'revoke-member', email, '--data', server.dataDir]);
    },

    // A tab signed in as `user` (stored as the session client stores it), with
    // `storage` preset (model choice, conversation), recording alerts.
    async newTab(user, { storage = {}, width = 1280, height = 800 } = {}) {
      const page = await browser.newPage();
      await page.setViewportSize({ width, height });
      recordDialogsAndErrors(page);
      await page.goto(server.origin + '/pages/app.html');
      await page.evaluate(
        ({ record, entries }) => {
          localStorage.clear();
          localStorage.setItem('kavel_auth_token', record.token);
          localStorage.setItem('kavel_auth_user', JSON.stringify(record));
          for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
        },
        { record: user, entries: storage },
      );
      return page;
    },

    async close() {
      await browser.close();
      await server.stop();
      await qwen.stop();
      await deepseek.stop();
    },
  };
}

// The chat page's state as the user sees it.
function chatState() {
  const rows = [...document.querySelectorAll('#chat-messages > .message')].map((row) => ({
    kind: [...row.classList].filter((name) => name !== 'message').join(' '),
    text: (row.querySelector('.message-content') || row).innerText.trim(),
  }));
  return {
    rows,
    stored: JSON.parse(localStorage.getItem('chatHistory') || 'null'),
    chatScreen: document.getElementById('chat-container').classList.contains('active'),
    busy: !!window.KavelApp.chat.currentAbortController || !!document.querySelector('#chat-messages .typing-row'),
  };
}

async function ask(page, text, { from = 'chat' } = {}) {
  const input = from === 'initial' ? '#main-search-input' : '#messageInput';
  await page.fill(input, text);
  await page.press(input, 'Enter');
  await page.waitForFunction((selector) => document.querySelector(selector).value === '', input);
}

// Waits until no answer is in flight.
async function settled(page) {
  await page.waitForFunction(
    () =>
      !window.KavelApp.chat.currentAbortController &&
      !document.querySelector('#chat-messages .typing-row') &&
      !document.getElementById('messageInput').disabled,
  );
  return page.evaluate(chatState);
}

async function screenshot(page, name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  const file = path.join(SHOTS, name + '.png');
  await page.screenshot({ path: file });
  return file;
}

module.exports = { openChatSite, chatState, ask, settled, screenshot };
