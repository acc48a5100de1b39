// The AI proxy client's requests: the body and headers, the proxy address rule,
// the log-in and membership answers, time limits, speech-to-text, direct mode
// and the Qwen redirect.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { PAGE_SET } = require('../helpers/load-page.js');
const { loadClient, builtProductionOrigin, plain, SESSION } = require('./support/client.js');
const {
  streamResponse,
  readsOf,
  jsonResponse,
  recordingFetch,
  answerStream,
  abortError,
} = require('./support/streams.js');

const QUESTION = [
  { role: 'system', content: '你是配电运维专家' },
  { role: 'user', content: '馈线过流怎么整定？' },
];
const production = builtProductionOrigin();

function answering(pieces = ['好']) {
  return recordingFetch((call) => streamResponse(readsOf(answerStream(pieces), 64), { signal: call.init.signal }));
}

test('a streaming request carries the body fields in order, the options and the bearer token', async () => {
  const fetch = answering();
  const page = await loadClient({ fetch });
  const client = page.window.AIProxy;
  client.setPendingImage('data:image/png;base64,iVBORw0KGgo=');
  client.toggleWebSearch();
  await client.callAlibabaStream(QUESTION, { model: 'qwen-turbo', temperature: 0.7, top_p: 0.8 }, null);
  page.close();

  const [call] = fetch.calls;
  assert.equal(call.url, '/api/proxy');
  assert.equal(call.init.method, 'POST');
  assert.equal(call.init.headers['Content-Type'], 'application/json');
  assert.equal(call.init.headers.Authorization, 'Bearer ' + SESSION.kavel_auth_token);
  assert.deepEqual(Object.keys(call.body), [
    'type',
    'messages',
    'model',
    'stream',
    'image',
    'web_search',
    'temperature',
    'top_p',
  ]);
  assert.deepEqual(call.body, {
    type: 'alibaba',
    messages: QUESTION,
    model: 'qwen-turbo',
    stream: true,
    image: 'data:image/png;base64,iVBORw0KGgo=',
    web_search: true,
    temperature: 0.7,
    top_p: 0.8,
  });
});

const DEFAULT_MODELS = [
  { operation: 'callDeepSeekStream', type: 'deepseek', model: 'deepseek-chat', stream: true },
  { operation: 'callAlibabaStream', type: 'alibaba', model: 'qwen-max', stream: true },
  { operation: 'callDeepSeek', type: 'deepseek', model: 'deepseek-chat', stream: false },
  { operation: 'callAlibaba', type: 'alibaba', model: 'qwen-max', stream: false },
];

for (const { operation, type, model, stream } of DEFAULT_MODELS) {
  test(`${operation} without a model asks for ${model}; image and web search are always present`, async () => {
    const fetch = recordingFetch((call) =>
      call.body.stream ? streamResponse(readsOf(answerStream(['x']), 64)) : jsonResponse({ id: 'c1' }),
    );
    const page = await loadClient({ fetch, loggedIn: false });
    await page.window.AIProxy[operation](QUESTION);
    page.close();
    const [call] = fetch.calls;
    assert.deepEqual(
      {
        type: call.body.type,
        model: call.body.model,
        stream: call.body.stream,
        image: call.body.image,
        web_search: call.body.web_search,
      },
      { type, model, stream, image: null, web_search: false },
    );
    assert.equal(call.init.headers.Authorization, undefined, 'no session, no Authorization header');
  });
}

const LOGIN_PAGES = [
  { url: 'https://tools.example.com/pages/search.html', login: 'https://tools.example.com/pages/login.html' },
  {
    url: 'https://tools.example.com/pages/en/en_search.html',
    login: 'https://tools.example.com/pages/en/en_login.html',
  },
  {
    url: 'https://tools.example.com/pages/real_time_electricity_scada/real_time_electricity_SCADA.html',
    login: 'https://tools.example.com/pages/login.html',
  },
];

for (const { url, login } of LOGIN_PAGES) {
  test(`401 from ${new URL(url).pathname}: session cleared, one alert, log-in page with the address`, async () => {
    const fetch = recordingFetch(() => jsonResponse({ error: 'Unauthorized' }, 401));
    const alerts = [];
    const page = await loadClient({ url, fetch, globals: { alert: (text) => alerts.push(text) } });
    const result = await page.window.AIProxy.callDeepSeekStream(QUESTION, {}, null);
    page.close();
    assert.deepEqual(plain(result), { error: 'Authentication required', streamClosed: true });
    assert.deepEqual(alerts, ['您的登录已过期或未登录，请重新登录。']);
    assert.deepEqual(
      page.navigations.map((n) => n.url),
      [login + '?redirect=' + encodeURIComponent(url)],
    );
    assert.equal(page.localStorage.getItem('kavel_auth_token'), null);
    assert.equal(page.localStorage.getItem('kavel_auth_user'), null);
  });
}

const MEMBER_PAGES = [
  { url: 'https://tools.example.com/pages/search.html', member: 'https://tools.example.com/pages/member.html' },
  { url: 'https://tools.example.com/pages/en/en_search.html', member: 'https://tools.example.com/pages/member.html' },
  {
    url: 'https://tools.example.com/pages/real_time_electricity_scada/real_time_electricity_SCADA.html',
    member: 'https://tools.example.com/pages/member.html',
  },
];

for (const { url, member } of MEMBER_PAGES) {
  test(`402 without a body from ${new URL(url).pathname} leads to the membership page with the address`, async () => {
    const fetch = recordingFetch(() => new Response('', { status: 402 }));
    const alerts = [];
    const page = await loadClient({ url, fetch, globals: { alert: (text) => alerts.push(text) } });
    const result = await page.window.AIProxy.callAlibaba(QUESTION);
    page.close();
    assert.deepEqual(plain(result), { error: 'Member required' });
    assert.deepEqual(alerts, ['您尚未开通会员，无法使用 AI 等功能。请先开通会员（10元/年）后再试。']);
    assert.deepEqual(
      page.navigations.map((n) => n.url),
      [member + '?redirect=' + encodeURIComponent(url)],
    );
  });
}

test('402 with a body shows its error and follows its member_url; a second refusal alerts no more', async () => {
  const url = 'https://tools.example.com/pages/search.html?from=app';
  const fetch = recordingFetch(() =>
    jsonResponse({ error: '会员已过期，请续费。', member_url: '/pages/member.html?plan=year' }, 402),
  );
  const alerts = [];
  const page = await loadClient({ url, fetch, globals: { alert: (text) => alerts.push(text) } });
  const client = page.window.AIProxy;
  const results = await Promise.all([
    client.callAlibabaStream(QUESTION, {}, null),
    client.callDeepSeekStream(QUESTION, {}, null),
  ]);
  page.close();
  assert.deepEqual(plain(results), [
    { error: 'Member required', streamClosed: true },
    { error: 'Member required', streamClosed: true },
  ]);
  assert.deepEqual(alerts, ['会员已过期，请续费。']);
  assert.deepEqual(
    page.navigations.map((n) => n.url),
    ['https://tools.example.com/pages/member.html?plan=year&redirect=' + encodeURIComponent(url)],
  );
});

const FAILURES = [
  { name: 'another status', answer: () => jsonResponse({ error: 'busy' }, 503), message: 'HTTP错误: 503' },
  { name: 'an error field in the answer', answer: () => jsonResponse({ error: '模型不可用' }), message: '模型不可用' },
];

for (const { name, answer, message } of FAILURES) {
  test(`a non-streaming call fails on ${name}`, async () => {
    const page = await loadClient({ fetch: recordingFetch(answer) });
    await assert.rejects(page.window.AIProxy.callDeepSeek(QUESTION), (error) => error.message === message);
    assert.ok(page.messages('error').some((line) => line.startsWith('AI调用失败:')));
    page.close();
  });
}

test("a non-streaming call resolves with the proxy's answer unchanged", async () => {
  const answer = {
    id: 'chatcmpl-1',
    choices: [{ index: 0, message: { role: 'assistant', content: '三相不平衡度按 GB/T 15543 计算。' } }],
  };
  const page = await loadClient({ fetch: recordingFetch(() => jsonResponse(answer)) });
  assert.deepEqual(plain(await page.window.AIProxy.callAlibaba(QUESTION, { model: 'qwen-turbo' })), answer);
  page.close();
});

test('a non-streaming call is aborted after 30 s without an answer', async () => {
  const fetch = recordingFetch(
    (call) =>
      new Promise((resolve, reject) => {
        call.init.signal.addEventListener('abort', () => reject(abortError()));
      }),
  );
  const page = await loadClient({ fetch, manualTimers: true });
  const pending = page.window.AIProxy.callDeepSeek(QUESTION);
  await new Promise((resolve) => setImmediate(resolve));
  assert.ok(page.timers.delays().includes(30000), 'a 30000 ms limit is set');
  page.timers.runPending();
  await assert.rejects(pending, (error) => error.name === 'AbortError');
  page.close();
});

const ADDRESSES = [
  {
    name: 'the desktop shell origin',
    url: 'quorvex://localhost/pages/search.html',
    expected: `${production}/api/proxy`,
  },
  {
    name: 'the shell host over HTTP',
    url: 'http://quorvex.localhost/pages/search.html',
    expected: `${production}/api/proxy`,
  },
  {
    name: 'a bridge global',
    url: 'http://127.0.0.1:8001/pages/search.html',
    globals: { __QUORVEX__: {} },
    expected: `${production}/api/proxy`,
  },
  {
    name: 'the user-agent marker',
    url: 'http://127.0.0.1:8001/pages/search.html',
    userAgent: 'Mozilla/5.0 Quorvex/0.1.0',
    expected: `${production}/api/proxy`,
  },
  {
    name: 'a tab that came through the launcher',
    url: 'http://127.0.0.1:8001/pages/search.html',
    sessionStorage: { kavel_app_tool: '1' },
    expected: `${production}/api/proxy`,
  },
  { name: 'a page opened from disk', url: `file://${PAGE_SET}/pages/search.html`, expected: `${production}/api/proxy` },
  {
    name: 'a local development server',
    url: 'http://127.0.0.1:8001/pages/search.html',
    expected: 'http://127.0.0.1:5002/api/proxy',
  },
  {
    name: 'a localhost name',
    url: 'http://dev.localhost:8001/pages/search.html',
    expected: 'http://127.0.0.1:5002/api/proxy',
  },
  { name: 'the public website', url: 'https://tools.example.com/pages/search.html', expected: '/api/proxy' },
];

for (const { name, expected, ...where } of ADDRESSES) {
  test(`proxy address on ${name}: ${expected}`, async () => {
    const page = await loadClient(where);
    assert.equal(page.window.AIProxy.config.proxyUrl, expected);
    page.close();
  });
}

test('a runtime that reports production gives its own production origin', async () => {
  const runtime = { useProductionApi: () => true, productionOrigin: 'https://runtime.example' };
  const page = await loadClient({
    url: 'https://tools.example.com/pages/search.html',
    globals: { KavelRuntime: runtime },
  });
  assert.equal(page.window.AIProxy.config.proxyUrl, 'https://runtime.example/api/proxy');
  page.close();
});

for (const { name, expected, ...where } of ADDRESSES) {
  test(`the client and app-runtime.js agree on ${name}`, async () => {
    const page = await loadClient({ ...where, scriptsBefore: ['assets/js/app-runtime.js'] });
    assert.equal(page.window.AIProxy.config.proxyUrl, page.window.KavelRuntime.proxyApiBase());
    assert.equal(page.window.AIProxy.config.proxyUrl, expected);
    page.close();
  });
}

const SPEECH_ADDRESSES = [
  { proxyUrl: '/api/proxy', speech: '/api/asr' },
  { proxyUrl: 'https://tools.example.com/api/proxy', speech: 'https://tools.example.com/api/asr' },
  { proxyUrl: 'https://tools.example.com/api/proxy/', speech: 'https://tools.example.com/api/asr' },
];

for (const { proxyUrl, speech } of SPEECH_ADDRESSES) {
  test(`speech goes to ${speech} when the proxy is ${proxyUrl}`, async () => {
    const fetch = recordingFetch(() => jsonResponse({ success: true, text: '  合闸前先验电  ' }));
    const page = await loadClient({ fetch });
    const client = page.window.AIProxy;
    client.config.proxyUrl = proxyUrl;
    const recording = new page.window.Blob(['RIFF'], { type: 'audio/webm' });
    const text = await client.transcribeAudio(recording);
    page.close();
    assert.equal(text, '合闸前先验电');
    const [call] = fetch.calls;
    assert.equal(call.url, speech);
    assert.equal(call.init.headers.Authorization, 'Bearer ' + SESSION.kavel_auth_token);
    assert.equal(call.init.headers['Content-Type'], undefined, 'the form sets its own type');
    const audio = call.init.body.get('audio');
    assert.equal(audio.name, 'recording.webm');
    assert.equal(audio.type, 'audio/webm');
  });
}

const SPEECH_FAILURES = [
  { name: '404', answer: () => jsonResponse({}, 404), starts: '语音识别接口未就绪(404)。' },
  {
    name: 'a refusal with a reason',
    answer: () => jsonResponse({ success: false, error: '音频过短' }, 200),
    equals: '音频过短',
  },
  {
    name: 'a failure without a body',
    answer: () => new Response('oops', { status: 502 }),
    equals: '语音识别失败 HTTP 502',
  },
  {
    name: 'no connection, in the app',
    answer: () => null,
    sessionStorage: { kavel_app_tool: '1' },
    equals: '无法连接语音识别服务，请检查网络后重试',
  },
  { name: 'no connection, in a development browser', answer: () => null, starts: '无法连接语音识别服务(5002)。' },
];

for (const { name, answer, starts, equals, sessionStorage } of SPEECH_FAILURES) {
  test(`speech-to-text fails on ${name}`, async () => {
    const page = await loadClient({ fetch: recordingFetch(answer), sessionStorage });
    const failure = await page.window.AIProxy.transcribeAudio(new page.window.Blob(['x'])).then(
      () => null,
      (error) => error,
    );
    page.close();
    assert.ok(failure, 'the call fails');
    if (equals) assert.equal(failure.message, equals);
    if (starts) assert.ok(failure.message.startsWith(starts), failure.message);
  });
}

test('speech-to-text gives up after 45 s with the time-out message', async () => {
  const fetch = recordingFetch(
    (call) =>
      new Promise((resolve, reject) => {
        call.init.signal.addEventListener('abort', () => reject(abortError()));
      }),
  );
  const page = await loadClient({ fetch, manualTimers: true });
  const pending = page.window.AIProxy.transcribeAudio(new page.window.Blob(['x']));
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(page.timers.delays(), [45000]);
  page.timers.runPending();
  await assert.rejects(pending, (error) => error.message === '语音识别超时（超过 45 秒），请检查网络后重试');
  page.close();
});

test('direct mode (no proxy, nobody logged in) refuses "alibaba" and sends nothing', async () => {
  const fetch = answering();
  const page = await loadClient({ fetch, loggedIn: false, proxyEnabled: false, deepseekKey: 'sk-dev' });
  await assert.rejects(
    page.window.AIProxy.callAlibabaStream(QUESTION, {}, null),
    (error) => error.message === '直接调用模式目前仅支持DeepSeek',
  );
  await assert.rejects(
    page.window.AIProxy.callAlibaba(QUESTION),
    (error) => error.message === '直接调用模式目前仅支持DeepSeek',
  );
  page.close();
  assert.equal(fetch.calls.length, 0);
});

test('direct mode without a key fails before sending', async () => {
  const fetch = answering();
  const page = await loadClient({ fetch, loggedIn: false, proxyEnabled: false });
  await assert.rejects(
    page.window.AIProxy.callDeepSeekStream(QUESTION, {}, null),
    (error) => error.message === 'DeepSeek API密钥未配置，请检查 config.js',
  );
  page.close();
  assert.equal(fetch.calls.length, 0);
});

test('direct mode streams from the provider line by line and stops at finish_reason', async () => {
  const lines = [
    'data: {"choices":[{"delta":{"role":"assistant","content":""}}]}\n',
    '\n: comment\n',
    'data: {"choices":[{"delta":{"content":"直连"},"finish_reason":null}]}\n',
    'data: {"choices":[{"delta":{"content":"回答"},"finish_reason":"stop"}]}\n',
    'data: {"choices":[{"delta":{"content":"多余"}}]}\n',
  ];
  const fetch = recordingFetch(() => streamResponse(readsOf(null, lines)));
  const page = await loadClient({ fetch, loggedIn: false, proxyEnabled: false, deepseekKey: 'sk-dev' });
  const pieces = [];
  const result = await page.window.AIProxy.callDeepSeekStream(QUESTION, { temperature: 0.7 }, (piece) =>
    pieces.push(piece),
  );
  page.close();
  assert.deepEqual(plain(result), { content: '直连回答', done: true });
  assert.deepEqual(pieces, ['直连', '回答']);
  const [call] = fetch.calls;
  assert.equal(call.url, 'https://provider.example/v1/chat/completions');
  assert.equal(call.init.headers.Authorization, 'Bearer sk-dev');
  assert.deepEqual(call.body, { model: 'deepseek-chat', messages: QUESTION, stream: true, temperature: 0.7 });
});

test('the Qwen redirect sends DeepSeek streaming calls to Qwen at temperature 0.3 unless one is given', async () => {
  const fetch = answering();
  const page = await loadClient({ fetch, extraScripts: ['assets/js/electricity-analysis-qwen.js'] });
  const client = page.window.AIProxy;
  assert.equal(client._qwenRedirectApplied, true);
  await client.callDeepSeekStream(QUESTION, undefined, null);
  await client.callDeepSeekStream(QUESTION, { model: 'deepseek-chat', temperature: 0.9 }, null);
  page.close();
  assert.deepEqual(
    fetch.calls.map((call) => [call.body.type, call.body.model, call.body.temperature]),
    [
      ['alibaba', 'qwen-turbo', 0.3],
      ['alibaba', 'qwen-turbo', 0.9],
    ],
  );
});

test('the Qwen redirect installs nothing on a page without the client', async () => {
  const { loadPage } = require('../helpers/load-page.js');
  const page = await loadPage({
    url: 'https://tools.example.com/pages/electricity-analysis.html',
    scripts: ['assets/js/electricity-analysis-qwen.js'],
  });
  assert.equal(page.window.AIProxy, undefined);
  assert.deepEqual(page.errors, []);
  page.close();
});
