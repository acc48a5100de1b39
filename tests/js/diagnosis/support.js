// What the diagnosis jsdom tests share: the engine scripts loaded into a page
// of either language, and the real diagnosis page with a fetch that plays the
// account service and the AI proxy.
'use strict';

const { loadPage, MemoryStorage } = require('../helpers/load-page.js');
const { streamResponse, readsOf } = require('../chat/support/streams.js');

const ENGINE_SCRIPTS = [
  'assets/js/escape-html.js',
  'assets/js/utils.js',
  'assets/js/electrical-metrics-config.js',
  'assets/js/diagnosis/evaluation.js',
  'assets/js/diagnosis/report-texts.js',
  'assets/vendor/marked/marked.umd.js',
  'assets/vendor/dompurify/purify.min.js',
  'assets/js/answer-markdown.js',
  'assets/js/diagnosis/report-markdown.js',
];

const PAGES = {
  zh: 'quorvex://localhost/pages/electricity-analysis.html',
  en: 'quorvex://localhost/pages/en/en_electricity-analysis.html',
};

// jsdom has no canvas; the charts then get no drawing context, as in a browser without one.
function noCanvas(window) {
  window.HTMLCanvasElement.prototype.getContext = () => null;
}

function openEngine({ lang = 'zh', sessionStorage = {} } = {}) {
  return loadPage({
    url: PAGES[lang === 'en' ? 'en' : 'zh'],
    lang: lang === 'en' ? 'en' : 'zh-CN',
    body: '',
    scripts: ENGINE_SCRIPTS,
    sessionStorage,
  });
}

// jsdom runs deferred scripts while the document is still loading, so their
// DOMContentLoaded work (the session client restoring the session) would come
// after the inline access gate's. A browser runs them once parsing is done,
// before that event; inline listeners are therefore run just after it here.
function browserDeferOrder(window) {
  const add = window.document.addEventListener.bind(window.document);
  window.document.addEventListener = (type, listener, options) => {
    const script = window.document.currentScript;
    if (type === 'DOMContentLoaded' && script && !script.src && typeof listener === 'function') {
      return add(type, (event) => window.setTimeout(() => listener(event), 0), options);
    }
    return add(type, listener, options);
  };
}

// Server-sent events of a model answer cut into the given pieces.
function sseAnswer(pieces) {
  const events = pieces.map((piece) => `data: ${JSON.stringify({ choices: [{ delta: { content: piece } }] })}\n\n`);
  return events.join('') + 'data: [DONE]\n\n';
}

const MEMBER = { email: 'duty@plant.example', nickname: '值班员', is_member: true, expires_at: Date.now() + 3600e3 };

// The real page, signed in as a member. `proxy(body, request)` answers the
// AI proxy (a Response); every request lands in page.requests.
// `revoked`: the account service refuses the session (401) as it does one logged out elsewhere.
// `manualFrames`: animation frames run only when the test calls page.frame().
async function openDiagnosisPage({
  lang = 'zh',
  proxy,
  user = MEMBER,
  signedIn = true,
  manualTimers = false,
  revoked = false,
  manualFrames = false,
} = {}) {
  const frameQueue = [];
  const requests = [];
  const alerts = [];
  const localStorage = new MemoryStorage(
    signedIn
      ? {
          kavel_auth_token: 'token-1',
          kavel_auth_user: JSON.stringify(user),
        }
      : {},
  );
  const fetch = async (url, init = {}) => {
    const address = String(url);
    const body = init.body ? JSON.parse(init.body) : null;
    requests.push({ url: address, body });
    if (address.includes('/api/proxy')) {
      return proxy ? proxy(body, init) : streamResponse(readsOf(sseAnswer(['## 结论：', '电能质量良好'])));
    }
    if (address.includes('/me')) {
      if (revoked) return new Response(JSON.stringify({ success: false, error: '登录已失效' }), { status: 401 });
      return new Response(JSON.stringify({ success: true, user }), { headers: { 'Content-Type': 'application/json' } });
    }
    return new Response('{}', { status: 404 });
  };
  const page = await loadPage({
    url: PAGES[lang],
    fetch,
    localStorage,
    manualTimers,
    beforeParse(window) {
      noCanvas(window);
      browserDeferOrder(window);
      window.alert = (text) => alerts.push(String(text));
      window.HTMLMediaElement.prototype.load = () => {};
      window.HTMLMediaElement.prototype.play = () => Promise.resolve();
      window.Element.prototype.scrollIntoView = () => {};
      if (manualFrames) window.requestAnimationFrame = (draw) => frameQueue.push(draw);
    },
  });
  const frame = () => frameQueue.splice(0).forEach((draw) => draw(Date.now()));
  return Object.assign(page, { alerts, requests, frame });
}

module.exports = { openEngine, openDiagnosisPage, sseAnswer, streamResponse, readsOf, MEMBER, PAGES };
