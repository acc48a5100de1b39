// The chat page in jsdom: entry and restoring, the send cycle and what it
// stores, routing to the models, compare mode, editing, clearing, cancelling
// and the error rows.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openChat, modelAnswers } = require('./support/chat-page.js');
const { streamResponse, readsOf, textChunk, jsonResponse, answerStream } = require('./support/streams.js');

const CONVERSATION = [
  { role: 'user', content: '什么是谐波？' },
  { role: 'assistant', content: '谐波是频率为基波**整数倍**的分量。' },
];

test('a first visit with nothing stored stays on the initial screen', async () => {
  const page = await openChat();
  assert.equal(page.onChatScreen(), false);
  assert.equal(page.document.getElementById('initial-search-section').classList.contains('hidden'), false);
  assert.deepEqual(page.rows(), []);
  page.close();
});

const ENTRIES = [
  { query: '', chatScreen: true, restored: true },
  { query: '?from=app', chatScreen: false, restored: true },
  { query: '?from=home', chatScreen: false, restored: false },
];

for (const { query, chatScreen, restored } of ENTRIES) {
  test(`entry with "${query || 'no from'}": ${restored ? 'restored' : 'not restored'}, ${chatScreen ? 'chat' : 'initial'} screen`, async () => {
    const page = await openChat({ query, history: CONVERSATION });
    assert.equal(page.onChatScreen(), chatScreen);
    const expected = restored
      ? [
          { kind: 'user', text: '什么是谐波？' },
          { kind: 'assistant', text: '谐波是频率为基波整数倍的分量。' },
        ]
      : [];
    assert.deepEqual(page.rows(), expected);
    page.close();
  });
}

test('"from=home" starts afresh: the first question replaces the stored conversation', async () => {
  const page = await openChat({
    query: '?from=home',
    history: CONVERSATION,
    selectedModel: 'qwen',
    upstream: modelAnswers({ 'qwen-turbo': ['新回答'] }),
  });
  await page.ask('新问题', { from: 'initial' });
  await page.settled();
  assert.deepEqual(page.stored(), [
    { role: 'user', content: '新问题' },
    { role: 'assistant', content: '新回答' },
  ]);
  assert.deepEqual(page.proxyCalls()[0].body.messages, [{ role: 'user', content: '新问题' }]);
  page.close();
});

const WELCOMES = [
  '您好！我是Kavel Tech的助手……\n关于Kavel Tech：我们专注电力',
  'Hello! I am Kavel Tech assistant. About Kavel Tech: power tools',
  '您好！我是 Quorvex 智能助手。关于 Quorvex：工业电力 AI',
  'Hello! I am Quorvex. About Quorvex: industrial power AI',
];

for (const welcome of WELCOMES) {
  test(`a stored welcome text is dropped: ${welcome.slice(0, 18)}…`, async () => {
    const page = await openChat({ history: [{ role: 'assistant', content: welcome }, ...CONVERSATION] });
    assert.deepEqual(page.stored(), CONVERSATION);
    assert.equal(page.rows().length, 2);
    page.close();
  });
}

test('a stored welcome text alone is removed with its key', async () => {
  const page = await openChat({ history: [{ role: 'assistant', content: WELCOMES[2] }] });
  assert.equal(page.localStorage.getItem('chatHistory'), null);
  assert.equal(page.onChatScreen(), false);
  page.close();
});

test('a welcome phrase without its pair is kept', async () => {
  const kept = [{ role: 'assistant', content: '您好！我是 Quorvex 智能助手。' }, ...CONVERSATION];
  const page = await openChat({ history: kept });
  assert.deepEqual(page.stored(), kept);
  page.close();
});

test('an unreadable stored conversation is skipped with a warning', async () => {
  const page = await openChat({ history: '[{"role":"user",' });
  assert.deepEqual(page.rows(), []);
  assert.equal(page.onChatScreen(), false);
  assert.ok(page.messages('warn').some((line) => line.startsWith('无法加载历史记录:')));
  page.close();
});

const SINGLE_MODELS = [
  { selectedModel: 'qwen', type: 'alibaba', model: 'qwen-turbo', rowClass: 'qwen' },
  { selectedModel: 'deepseek', type: 'deepseek', model: 'deepseek-chat', rowClass: 'deepseek' },
  { selectedModel: 'something-else', type: 'alibaba', model: 'qwen-turbo', rowClass: 'qwen' },
];

for (const { selectedModel, type, model, rowClass } of SINGLE_MODELS) {
  test(`one model "${selectedModel}": streamed into a ${rowClass} row and stored`, async () => {
    const page = await openChat({
      selectedModel,
      upstream: modelAnswers({ [model]: ['**三相**', '不平衡度', '按负序分量计算。'] }),
    });
    await page.ask('三相不平衡度怎么算？', { from: 'initial' });
    await page.settled();
    assert.equal(page.onChatScreen(), true);
    assert.deepEqual(page.rows(), [
      { kind: 'user', text: '三相不平衡度怎么算？' },
      { kind: `assistant ${rowClass}`, text: '三相不平衡度按负序分量计算。' },
    ]);
    assert.equal(page.document.querySelector('.message.assistant .message-content strong').textContent, '三相');
    assert.deepEqual(page.stored(), [
      { role: 'user', content: '三相不平衡度怎么算？' },
      { role: 'assistant', content: '**三相**不平衡度按负序分量计算。' },
    ]);
    const [call] = page.proxyCalls();
    assert.deepEqual(
      {
        type: call.body.type,
        model: call.body.model,
        temperature: call.body.temperature,
        top_p: call.body.top_p,
        stream: call.body.stream,
      },
      { type, model, temperature: 0.7, top_p: 0.8, stream: true },
    );
    page.close();
  });
}

test('model output is shown as text, never as markup', async () => {
  const page = await openChat({
    selectedModel: 'qwen',
    upstream: modelAnswers({
      'qwen-turbo': ['<img src=x onerror="window.hacked=1">', '<script>window.hacked=2</script>'],
    }),
  });
  await page.ask('test', { from: 'initial' });
  await page.settled();
  const content = page.document.querySelector('.message.assistant .message-content');
  assert.equal(content.querySelector('img, script'), null);
  assert.match(content.textContent, /<img src=x onerror="window.hacked=1">/);
  assert.equal(page.window.hacked, undefined);
  page.close();
});

test('compare mode: both answers stream into their cards, one entry is stored, the copy row copies both', async () => {
  const copied = [];
  const clipboard = {
    writeText: async (text) => {
      copied.push(text);
    },
  };
  const page = await openChat({
    clipboard,
    upstream: modelAnswers({ 'qwen-turbo': ['通义：', '投入电容器。'], 'deepseek-chat': ['深度：', '检查负载。'] }),
  });
  await page.ask('功率因数低怎么办？', { from: 'initial' });
  await page.settled();
  const row = page.document.querySelector('.message.compare-container');
  const cards = [...row.querySelectorAll('.model-response-card')].map((card) => ({
    model: card.classList.contains('qwen') ? 'qwen' : 'deepseek',
    name: card.querySelector('.model-card-name').textContent,
    text: card.querySelector('.model-card-content').textContent,
  }));
  assert.deepEqual(cards, [
    { model: 'qwen', name: 'Qwen', text: '通义：投入电容器。' },
    { model: 'deepseek', name: 'DeepSeek', text: '深度：检查负载。' },
  ]);
  assert.deepEqual(page.stored()[1], {
    role: 'assistant',
    content: '【Qwen回答】\n通义：投入电容器。\n\n【DeepSeek回答】\n深度：检查负载。',
  });
  assert.deepEqual(
    page
      .proxyCalls()
      .map((call) => [call.body.type, call.body.model])
      .sort(),
    [
      ['alibaba', 'qwen-turbo'],
      ['deepseek', 'deepseek-chat'],
    ],
  );

  const copy = row.querySelector('.message-actions-compare .message-action-copy');
  copy.click();
  await page.waitFor(() => copy.textContent === '已复制');
  assert.deepEqual(copied, ['【Qwen回答】\n通义：投入电容器。\n\n【DeepSeek回答】\n深度：检查负载。']);
  page.close();
});

const failing = () => jsonResponse({ error: 'upstream down' }, 500);
// A failed answer reads as what happened and what to do, with a retry button.
const PROVIDER_FAILED = 'AI 模型服务返回了错误，没能给出回答。请稍后点“重试”；如果一再出现，请联系管理员。';
const empty = (call) => streamResponse(readsOf('data: [DONE]\n\n', 8), { signal: call.init.signal });

const COMPARE_OUTCOMES = [
  {
    name: 'DeepSeek answers nothing',
    answers: { 'qwen-turbo': ['合格'], 'deepseek-chat': empty },
    stored: '【Qwen回答】\n合格\n\n【DeepSeek回答】\n(请求已取消)',
    deepseekCard: '',
    copyRow: true,
  },
  {
    name: 'DeepSeek fails',
    answers: { 'qwen-turbo': ['合格'], 'deepseek-chat': failing },
    stored: '【Qwen回答】\n合格\n\n【DeepSeek回答】\n(请求已取消)',
    deepseekCard: PROVIDER_FAILED + '重试',
    copyRow: true,
  },
  {
    name: 'both fail',
    answers: { 'qwen-turbo': failing, 'deepseek-chat': failing },
    stored: null,
    deepseekCard: PROVIDER_FAILED + '重试',
    copyRow: false,
  },
];

for (const outcome of COMPARE_OUTCOMES) {
  test(`compare mode when ${outcome.name}`, async () => {
    const page = await openChat({ upstream: modelAnswers(outcome.answers) });
    await page.ask('母线电压越限怎么处置？', { from: 'initial' });
    await page.settled();
    const card = page.document.querySelector('.model-response-card.deepseek .model-card-content');
    assert.equal(card.textContent, outcome.deepseekCard);
    assert.equal(card.querySelector('.model-card-loading'), null, 'the waiting dots are gone');
    const storedAnswer = page.stored()[1];
    assert.deepEqual(storedAnswer ? storedAnswer.content : null, outcome.stored);
    assert.equal(!!page.document.querySelector('.message-actions-compare'), outcome.copyRow);
    page.close();
  });
}

test('compare mode cuts earlier long answers to 1600 characters in the request, never in storage', async () => {
  const longAnswer = '答'.repeat(2000);
  const longQuestion = '问'.repeat(2000);
  const history = [
    { role: 'user', content: longQuestion },
    { role: 'assistant', content: longAnswer },
  ];
  const page = await openChat({ history, upstream: modelAnswers({ 'qwen-turbo': ['好'], 'deepseek-chat': ['好'] }) });
  await page.ask('继续');
  await page.settled();
  for (const call of page.proxyCalls()) {
    assert.deepEqual(call.body.messages, [
      { role: 'user', content: longQuestion },
      { role: 'assistant', content: '答'.repeat(1600) + '\n\n...(已截断，仅保留前文供上下文)' },
      { role: 'user', content: '继续' },
    ]);
  }
  assert.equal(page.stored()[1].content, longAnswer);
  page.close();
});

test('one model sends long answers whole', async () => {
  const history = [
    { role: 'user', content: '问' },
    { role: 'assistant', content: '答'.repeat(2000) },
  ];
  const page = await openChat({
    history,
    selectedModel: 'deepseek',
    upstream: modelAnswers({ 'deepseek-chat': ['好'] }),
  });
  await page.ask('继续');
  await page.settled();
  assert.equal(page.proxyCalls()[0].body.messages[1].content.length, 2000);
  page.close();
});

test('editing the third question and sending cuts it and everything after it', async () => {
  const history = [
    { role: 'user', content: 'Q1' },
    { role: 'assistant', content: 'A1' },
    { role: 'user', content: 'Q2' },
    { role: 'assistant', content: 'A2' },
    { role: 'user', content: 'Q3' },
    { role: 'assistant', content: 'A3' },
    { role: 'user', content: 'Q4' },
    { role: 'assistant', content: 'A4' },
  ];
  const page = await openChat({ history, selectedModel: 'qwen', upstream: modelAnswers({ 'qwen-turbo': ['A3 新'] }) });
  const thirdQuestion = page.document.querySelectorAll('.message.user')[2];
  thirdQuestion.querySelector('.message-action-edit').click();
  const input = page.document.getElementById('messageInput');
  assert.equal(input.value, 'Q3');
  await page.ask('Q3 改');
  await page.settled();
  assert.deepEqual(
    page.stored().map((entry) => entry.content),
    ['Q1', 'A1', 'Q2', 'A2', 'Q3 改', 'A3 新'],
  );
  assert.deepEqual(
    page.rows().map((row) => row.text),
    ['Q1', 'A1', 'Q2', 'A2', 'Q3 改', 'A3 新'],
  );
  assert.deepEqual(
    page.proxyCalls()[0].body.messages.map((m) => m.content),
    ['Q1', 'A1', 'Q2', 'A2', 'Q3 改'],
  );
  page.close();
});

test('a question sent mid-stream stops the answer: it stays on screen but not in storage', async () => {
  let first = true;
  const upstream = (call) => {
    if (first) {
      first = false;
      return streamResponse(readsOf(null, [textChunk('第一段')]), { signal: call.init.signal, holdOpen: true });
    }
    return modelAnswers({ 'qwen-turbo': ['第二个回答'] })(call);
  };
  const page = await openChat({ selectedModel: 'qwen', upstream });
  await page.ask('第一个问题', { from: 'initial' });
  await page.waitFor(() => page.rows().some((row) => row.text === '第一段'));
  // Enter sends (the button is a stop button while an answer streams).
  const input = page.document.getElementById('messageInput');
  input.value = '第二个问题';
  input.dispatchEvent(new page.window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
  await page.waitFor(() => input.value === '');
  await page.settled();
  assert.deepEqual(
    page.rows().map((row) => row.text),
    ['第一个问题', '第一段', '第二个问题', '第二个回答'],
  );
  assert.deepEqual(page.stored(), [
    { role: 'user', content: '第一个问题' },
    { role: 'user', content: '第二个问题' },
    { role: 'assistant', content: '第二个回答' },
  ]);
  assert.equal(page.proxyCalls()[0].init.signal.aborted, true);
  page.close();
});

test("an upstream failure is told in the answer's own bubble, stores nothing and frees the inputs", async () => {
  const page = await openChat({ selectedModel: 'deepseek', upstream: () => jsonResponse({ error: 'x' }, 502) });
  await page.ask('电缆接头过热', { from: 'initial' });
  await page.settled();
  assert.deepEqual(page.rows().slice(1), [{ kind: 'assistant deepseek', text: PROVIDER_FAILED + '重试' }]);
  assert.deepEqual(page.stored(), [{ role: 'user', content: '电缆接头过热' }]);
  assert.equal(page.document.getElementById('main-search-input').disabled, false);
  page.close();
});

test('an empty input with a pending image sends the default image question with the image', async () => {
  const page = await openChat({
    history: CONVERSATION,
    selectedModel: 'qwen',
    upstream: modelAnswers({ 'qwen-turbo': ['图中是电能表'] }),
  });
  page.window.AIProxy.setPendingImage('data:image/jpeg;base64,/9j/4AAQ');
  page.document.getElementById('sendButton').click();
  await page.waitFor(() => page.proxyCalls().length === 1);
  await page.settled();
  const question = '请分析这张图片，并结合工业电力场景给出专业说明。';
  assert.equal(page.rows()[2].text, question);
  assert.equal(page.proxyCalls()[0].body.image, 'data:image/jpeg;base64,/9j/4AAQ');
  assert.equal(page.window.AIProxy.state.pendingImage, null, 'the image is cleared after the send');
  page.close();
});

test('a double press of the send button sends once', async () => {
  const page = await openChat({
    history: CONVERSATION,
    selectedModel: 'qwen',
    upstream: modelAnswers({ 'qwen-turbo': ['一次'] }),
  });
  page.document.getElementById('messageInput').value = '只发一次';
  page.document.getElementById('sendButton').click();
  page.document.getElementById('sendButton').click();
  await page.waitFor(() => page.proxyCalls().length > 0);
  await page.settled();
  assert.equal(page.proxyCalls().length, 1);
  assert.equal(page.stored().filter((entry) => entry.content === '只发一次').length, 1);
  page.close();
});

const CLEARING = [
  {
    name: 'in app mode without asking',
    sessionStorage: { kavel_app_tool: '1' },
    confirmAnswer: false,
    confirms: [],
    cleared: true,
  },
  {
    name: 'in a browser after the confirmation',
    confirmAnswer: true,
    confirms: ['确定要清空所有对话记录吗？'],
    cleared: true,
  },
  {
    name: 'not when the confirmation is refused',
    confirmAnswer: false,
    confirms: ['确定要清空所有对话记录吗？'],
    cleared: false,
  },
];

for (const { name, sessionStorage, confirmAnswer, confirms, cleared } of CLEARING) {
  test(`clearing ${name}`, async () => {
    const page = await openChat({ history: CONVERSATION, sessionStorage, confirmAnswer });
    page.document.getElementById('clear-chat-btn').click();
    assert.deepEqual(page.confirms, confirms);
    assert.equal(page.localStorage.getItem('chatHistory'), cleared ? '[]' : JSON.stringify(CONVERSATION));
    assert.equal(page.rows().length, cleared ? 0 : 2);
    assert.equal(page.onChatScreen(), true, 'the page stays on the chat screen');
    page.close();
  });
}

test('clearing stops the answer in flight and nothing of it is stored', async () => {
  const upstream = (call) =>
    streamResponse(readsOf(null, [textChunk('半句')]), { signal: call.init.signal, holdOpen: true });
  const page = await openChat({
    history: CONVERSATION,
    selectedModel: 'qwen',
    sessionStorage: { kavel_app_tool: '1' },
    upstream,
  });
  await page.ask('再问');
  await page.waitFor(() => page.rows().some((row) => row.text === '半句'));
  page.document.getElementById('clear-chat-btn').click();
  await page.settled();
  assert.equal(page.proxyCalls()[0].init.signal.aborted, true);
  assert.equal(page.localStorage.getItem('chatHistory'), '[]');
  assert.deepEqual(page.rows(), []);
  page.close();
});

test('the chat title goes back to the initial screen and keeps the conversation', async () => {
  const page = await openChat({ history: CONVERSATION });
  page.document.getElementById('chat-header-title').click();
  assert.equal(page.onChatScreen(), false);
  assert.equal(page.document.getElementById('initial-search-section').classList.contains('hidden'), false);
  assert.equal(page.document.activeElement.id, 'main-search-input');
  assert.deepEqual(page.stored(), CONVERSATION);
  page.close();
});

test("with an expert chosen, the question goes to Qwen under the expert's prompt, thinking first", async () => {
  const answers = [' 先看定值配合。 ', '检查过流定值与时限。'];
  const page = await openChat({
    history: CONVERSATION,
    storage: { selectedExpert: 'protection' },
    upstream: (call) =>
      streamResponse(readsOf(answerStream([answers[page.proxyCalls().indexOf(call)]]), 48), {
        signal: call.init.signal,
      }),
  });
  await page.ask('开关越级跳闸怎么查？');
  await page.settled();
  await page.waitFor(() => page.stored().length === 4);
  const [thinking, answer] = page.proxyCalls().map((call) => call.body);
  assert.deepEqual([thinking.type, thinking.model, answer.model], ['alibaba', 'qwen-turbo', 'qwen-turbo']);
  assert.equal(thinking.messages[0].role, 'system');
  assert.match(thinking.messages[0].content, /^你是继电保护与故障分析专家/);
  assert.deepEqual(
    thinking.messages.slice(1, 3).map((m) => m.content),
    ['什么是谐波？', '谐波是频率为基波**整数倍**的分量。'],
  );
  assert.match(thinking.messages[3].content, /^开关越级跳闸怎么查？\n\n\[回答前\] 请先只输出你的思考过程/);
  assert.deepEqual(page.stored().at(-1), {
    role: 'assistant',
    content: '思考：\n先看定值配合。\n\n回答：\n检查过流定值与时限。',
  });
  page.close();
});

test('a stored expert choice that is not one of the five counts as none: the ordinary route', async () => {
  const page = await openChat({
    history: CONVERSATION,
    selectedModel: 'qwen',
    storage: { selectedExpert: 'chemistry' },
    upstream: modelAnswers({ 'qwen-turbo': ['普通回答'] }),
  });
  assert.equal(page.window.KavelApp.chat.selectedExpert, null);
  await page.ask('还是普通问题');
  await page.settled();
  assert.equal(page.proxyCalls()[0].body.messages[0].role, 'user', 'no system prompt');
  assert.equal(page.stored().at(-1).content, '普通回答');
  page.close();
});
