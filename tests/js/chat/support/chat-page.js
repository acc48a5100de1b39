// Opens the real chat page (app-dist/pages/search.html) in jsdom with a
// member's session, answering the account service and the proxy from the test.
'use strict';

const { loadPage, MemoryStorage } = require('../../helpers/load-page.js');
const { SESSION } = require('./client.js');
const { jsonResponse, recordingFetch, streamResponse, readsOf, answerStream } = require('./streams.js');

const SITE = 'https://tools.example.com';

// The proxy's answer for one request: the pieces of each model's answer.
function modelAnswers(byModel) {
  return (call) => {
    const answer = byModel[call.body.model];
    if (typeof answer === 'function') return answer(call);
    return streamResponse(readsOf(answerStream(answer || ['(无回答)']), 48), { signal: call.init.signal });
  };
}

async function openChat({
  query = '',
  path = '/pages/search.html',
  history,
  selectedModel,
  sessionStorage,
  upstream = modelAnswers({}),
  confirmAnswer = true,
  clipboard,
  globals = {},
  storage = {},
  me = () => jsonResponse({ success: true, user: { email: 'member@plant.example', is_member: true } }),
  beforeParse,
  navigator = {},
  asr = () => jsonResponse({ success: false, error: '语音识别未配置' }, 503),
} = {}) {
  // A storage of the test's own (one with a quota, say) is used as it is.
  const localStorage = storage instanceof MemoryStorage ? storage : { ...SESSION, ...storage };
  if (history !== undefined) localStorage.chatHistory = typeof history === 'string' ? history : JSON.stringify(history);
  if (selectedModel) localStorage.selectedModel = selectedModel;
  const alerts = [];
  const confirms = [];
  const fetch = recordingFetch((call) => {
    if (call.url.includes('/api/auth/me')) return me(call);
    if (call.url.endsWith('/api/proxy')) return upstream(call);
    if (call.url.endsWith('/api/asr')) return asr(call);
    return new Response('', { status: 404 });
  });
  const page = await loadPage({
    url: SITE + path + query,
    localStorage,
    sessionStorage,
    fetch,
    navigator: clipboard ? { ...navigator, clipboard } : navigator,
    beforeParse(window) {
      // A browser runs deferred scripts once the document is "interactive", so the
      // session client restores the session at once and the access gate finds it;
      // jsdom runs them while still "loading", which puts the client's restore after
      // the gate. The first DOMContentLoaded listener restores it first, as a browser would.
      window.document.addEventListener('DOMContentLoaded', () => {
        if (window.AuthManager) window.AuthManager.init();
      });
      if (beforeParse) beforeParse(window);
    },
    globals: {
      ...globals,
      alert: (text) => alerts.push(text),
      confirm: (text) => {
        confirms.push(text);
        return confirmAnswer;
      },
    },
  });
  const { document } = page;
  return Object.assign(page, {
    fetch,
    alerts,
    confirms,
    proxyCalls: () => fetch.calls.filter((call) => call.url.endsWith('/api/proxy')),
    asrCalls: () => fetch.calls.filter((call) => call.url.endsWith('/api/asr')),
    stored: () => JSON.parse(page.localStorage.getItem('chatHistory')),
    // Each message row: its kind (classes after "message") and its rendered text.
    rows: () =>
      [...document.querySelectorAll('#chat-messages > .message')].map((row) => ({
        kind: [...row.classList].filter((name) => name !== 'message').join(' '),
        text: (row.querySelector('.message-content') || row).textContent.trim(),
      })),
    onChatScreen: () => document.getElementById('chat-container').classList.contains('active'),
    // Types and sends a question; resolves once the page has taken it (the input is emptied).
    async ask(text, { from = 'chat' } = {}) {
      const input = document.getElementById(from === 'initial' ? 'main-search-input' : 'messageInput');
      input.value = text;
      document.getElementById(from === 'initial' ? 'initial-send-btn' : 'sendButton').click();
      await page.waitFor(() => input.value === '');
    },
    // Waits until no request is in flight and the inputs are usable again.
    async settled() {
      await page.waitFor(
        () =>
          !page.window.KavelApp.chat.currentAbortController &&
          !document.getElementById('messageInput').disabled &&
          !document.querySelector('#chat-messages .typing-row'),
      );
    },
  });
}

module.exports = { openChat, modelAnswers, SITE };
