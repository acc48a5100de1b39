// An answer's state on the chat page in jsdom: each failure told in words in
// the answer's own bubble with a retry that asks again, and the stop control
// (the send button while an answer streams, and Escape) in every mode.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openChat, modelAnswers } = require('./support/chat-page.js');
const { streamResponse, readsOf, textChunk, jsonResponse, answerStream } = require('./support/streams.js');

const WORDS = {
  unreachable: '无法连接到 AI 服务器：网络不通或服务器未启动。请检查网络连接后点“重试”。',
  notConfigured: 'AI 模型服务尚未配置，暂时无法回答。请管理员在服务器上设置模型服务的地址和密钥（见服务器配置文档）。',
  busy: 'AI 服务暂时繁忙，没能回答这个问题。请稍等片刻后点“重试”。',
  provider: 'AI 模型服务返回了错误，没能给出回答。请稍后点“重试”；如果一再出现，请联系管理员。',
  streamCut: '回答在传输途中中断了，上面只是其中一部分。请点“重试”重新生成完整回答。',
};

// A body that gives `reads`, then fails as a dropped connection does.
function droppedStream(reads) {
  let index = 0;
  return new Response(
    new ReadableStream({
      pull(controller) {
        if (index < reads.length) controller.enqueue(reads[index++]);
        else controller.error(new TypeError('network error'));
      },
    }),
    { status: 200, headers: { 'Content-Type': 'text/event-stream' } },
  );
}

const FAILURES = [
  { name: 'the server cannot be reached', answer: () => null, kind: 'unreachable', kept: '' },
  {
    name: 'the server is busy (503)',
    answer: () => jsonResponse({ error: 'AI 服务繁忙，请稍后再试。' }, 503),
    kind: 'busy',
    kept: '',
  },
  {
    name: 'the provider is not set up on the server (503 with its words)',
    answer: () =>
      jsonResponse(
        { error: 'Qwen 服务尚未配置（服务器需要 QUORVEX_DASHSCOPE_BASE_URL 和 QUORVEX_DASHSCOPE_API_KEY）。' },
        503,
      ),
    kind: 'notConfigured',
    kept: '',
    detail: '详情：Qwen 服务尚未配置（服务器需要 QUORVEX_DASHSCOPE_BASE_URL 和 QUORVEX_DASHSCOPE_API_KEY）。',
  },
  {
    name: 'the rate limit answers 429 with its own words',
    answer: () =>
      jsonResponse({ error: '请求过于频繁：每分钟最多 20 次 AI 请求（可连续 40 次），请 3 秒后再试。' }, 429),
    kind: 'busy',
    kept: '',
    detail: '详情：请求过于频繁：每分钟最多 20 次 AI 请求（可连续 40 次），请 3 秒后再试。',
  },
  { name: 'the provider fails (500)', answer: () => jsonResponse({ error: 'x' }, 500), kind: 'provider', kept: '' },
  {
    name: 'the provider reports an error inside the stream',
    answer: (call) =>
      streamResponse(readsOf(null, ['data: {"error":{"message":"DeepSeek 服务报告了错误。"}}\n\n']), {
        signal: call.init.signal,
      }),
    kind: 'provider',
    kept: '',
    detail: '详情：DeepSeek 服务报告了错误。',
  },
  {
    name: 'the stream is cut after the first piece',
    answer: () => droppedStream(readsOf(null, [textChunk('先检查')])),
    kind: 'streamCut',
    kept: '先检查',
  },
  {
    name: "the server relays the provider's broken connection",
    answer: (call) =>
      streamResponse(
        readsOf(null, [
          textChunk('先检查'),
          'data: {"error":{"message":"Qwen 服务的连接中断，回答不完整，请重试。"}}\n\n',
        ]),
        { signal: call.init.signal },
      ),
    kind: 'streamCut',
    kept: '先检查',
  },
];

for (const failure of FAILURES) {
  test(`one model: when ${failure.name} the answer's own bubble says so, with a retry`, async () => {
    const page = await openChat({ selectedModel: 'qwen', upstream: failure.answer });
    await page.ask('变压器温升高', { from: 'initial' });
    await page.settled();
    const answers = page.document.querySelectorAll('#chat-messages > .message.assistant');
    assert.equal(answers.length, 1, 'no second bubble under the answer');
    const block = answers[0].querySelector('.message-content .answer-failure');
    assert.equal(block.dataset.failure, failure.kind);
    assert.equal(block.querySelector('.answer-failure-text').textContent, WORDS[failure.kind]);
    const detail = block.querySelector('.answer-failure-detail');
    assert.equal(detail ? detail.textContent : undefined, failure.detail);
    assert.equal(
      answers[0].querySelector('.message-content').textContent.startsWith(failure.kept + WORDS[failure.kind]),
      true,
    );
    assert.equal(block.querySelector('.answer-retry-btn').textContent, '重试');
    assert.deepEqual(page.stored(), [{ role: 'user', content: '变压器温升高' }]);
    page.close();
  });
}

test('the English page tells the failure in English', async () => {
  const page = await openChat({ path: '/pages/en/en_search.html', selectedModel: 'qwen', upstream: () => null });
  await page.ask('Transformer too hot', { from: 'chat' });
  await page.settled();
  const block = page.document.querySelector('#chat-messages .answer-failure');
  assert.equal(
    block.querySelector('.answer-failure-text').textContent,
    'Cannot reach the AI server: the network is down or the server is not running. Check your connection, then press Retry.',
  );
  assert.equal(block.querySelector('.answer-retry-btn').textContent, 'Retry');
  page.close();
});

test("retry asks the same question again and the answer takes the failed bubble's place", async () => {
  let calls = 0;
  const upstream = (call) => {
    calls += 1;
    if (calls === 1) return null;
    return modelAnswers({ 'qwen-turbo': ['检查冷却风扇。'] })(call);
  };
  const page = await openChat({ selectedModel: 'qwen', upstream });
  await page.ask('变压器温升高', { from: 'initial' });
  await page.settled();
  page.document.querySelector('.answer-retry-btn').click();
  await page.waitFor(() => page.proxyCalls().length === 2);
  await page.settled();
  assert.deepEqual(
    page.rows().map((row) => row.text),
    ['变压器温升高', '检查冷却风扇。'],
  );
  assert.deepEqual(
    page.proxyCalls()[1].body.messages.map((m) => m.content),
    ['变压器温升高'],
  );
  assert.deepEqual(page.stored(), [
    { role: 'user', content: '变压器温升高' },
    { role: 'assistant', content: '检查冷却风扇。' },
  ]);
  page.close();
});

test('compare mode: a failed card says so in its own card; retry asks both again', async () => {
  let round = 0;
  const upstream = (call) => {
    if (call.body.model === 'qwen-turbo') round += 1;
    if (round === 1 && call.body.model === 'deepseek-chat') return jsonResponse({ error: 'x' }, 500);
    return streamResponse(readsOf(answerStream([call.body.model + ' 第' + round + '次']), 16), {
      signal: call.init.signal,
    });
  };
  const page = await openChat({ upstream });
  await page.ask('母线电压越限', { from: 'initial' });
  await page.settled();
  const card = page.document.querySelector('.model-response-card.deepseek .answer-failure');
  assert.equal(card.querySelector('.answer-failure-text').textContent, WORDS.provider);
  card.querySelector('.answer-retry-btn').click();
  await page.waitFor(() => page.proxyCalls().length === 4);
  await page.settled();
  assert.equal(page.document.querySelectorAll('.message.compare-container').length, 1, 'the failed pair is replaced');
  assert.deepEqual(
    page.stored().map((entry) => entry.role),
    ['user', 'assistant'],
  );
  assert.match(page.stored()[1].content, /qwen-turbo 第2次[\s\S]*deepseek-chat 第2次/);
  page.close();
});

// ---- stopping ---------------------------------------------------------------------------

// Every answer streams its first piece, then waits until it is stopped.
function heldOpen(call) {
  return streamResponse(readsOf(null, [textChunk('正在分析')]), { signal: call.init.signal, holdOpen: true });
}

const MODES = [
  {
    name: 'one model',
    storage: { selectedModel: 'qwen' },
    start: (page) => page.ask('越级跳闸', { from: 'initial' }),
    calls: 1,
  },
  { name: 'compare', storage: {}, start: (page) => page.ask('越级跳闸', { from: 'initial' }), calls: 2 },
  {
    name: 'an expert',
    storage: { selectedExpert: 'protection' },
    start: (page) => page.ask('越级跳闸', { from: 'initial' }),
    calls: 1,
  },
  {
    name: 'a meeting',
    storage: {},
    start: (page) => {
      page.window.switchToChatMode();
      page.meeting = page.window.runMeeting('越级跳闸');
    },
    calls: 1,
  },
];

const STOPPERS = [
  { name: 'the stop button', stop: (page) => page.document.getElementById('sendButton').click() },
  {
    name: 'Escape',
    stop: (page) =>
      page.document.dispatchEvent(
        new page.window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }),
      ),
  },
];

for (const mode of MODES) {
  for (const stopper of STOPPERS) {
    test(`${mode.name}: ${stopper.name} stops the answer; what arrived stays, nothing is stored`, async () => {
      const page = await openChat({ storage: mode.storage, upstream: heldOpen });
      await mode.start(page);
      await page.waitFor(
        () =>
          page.proxyCalls().length === mode.calls &&
          page.document.querySelector('#chat-messages .message.assistant:not(.typing-row)') !== null,
      );
      const button = page.document.getElementById('sendButton');
      assert.equal(button.classList.contains('is-stop'), true, 'the send button is a stop button meanwhile');
      assert.equal(button.getAttribute('aria-label'), '停止回答（Esc）');
      assert.equal(button.disabled, false);

      stopper.stop(page);
      await page.settled();
      if (page.meeting) await page.meeting;
      assert.ok(
        page.proxyCalls().every((call) => call.init.signal.aborted),
        'every request was stopped',
      );
      assert.equal(page.proxyCalls().length, mode.calls, 'nothing more was asked');
      assert.equal(button.classList.contains('is-stop'), false);
      assert.equal(button.hasAttribute('aria-label'), false);
      assert.equal((page.stored() || []).filter((entry) => entry.role === 'assistant').length, 0);
      page.close();
    });
  }
}

test('after a stop the button sends again', async () => {
  let calls = 0;
  const upstream = (call) => {
    calls += 1;
    return calls === 1 ? heldOpen(call) : modelAnswers({ 'qwen-turbo': ['第二个回答'] })(call);
  };
  const page = await openChat({ selectedModel: 'qwen', upstream });
  await page.ask('第一个问题', { from: 'initial' });
  await page.waitFor(() => page.rows().some((row) => row.text === '正在分析'));
  page.document.getElementById('sendButton').click();
  await page.settled();
  await page.ask('第二个问题');
  await page.settled();
  assert.deepEqual(
    page.rows().map((row) => row.text),
    ['第一个问题', '正在分析', '第二个问题', '第二个回答'],
  );
  page.close();
});
