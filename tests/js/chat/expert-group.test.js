// The expert group in jsdom: the think-then-answer exchange and its row,
// prefix stripping, its failures, choosing an expert, the meeting with its
// refusals and stored record, the meeting input mode and the introduction dialog.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openChat } = require('./support/chat-page.js');
const { streamResponse, readsOf, answerStream, jsonResponse } = require('./support/streams.js');

// The proxy answers its calls in order: a string is streamed (in 3-byte reads),
// a function gives the response itself.
function scripted(answers) {
  let index = 0;
  return (call) => {
    const answer = answers[index++];
    if (typeof answer === 'function') return answer(call);
    return streamResponse(readsOf(answerStream([answer === undefined ? '(多余的请求)' : answer]), 3), {
      signal: call.init.signal,
    });
  };
}

async function expertAnswer(
  answers,
  { question = '开关越级跳闸怎么查？', expert = 'protection', path, from = 'initial' } = {},
) {
  const page = await openChat({ storage: { selectedExpert: expert }, upstream: scripted(answers), path });
  await page.ask(question, { from });
  await page.settled();
  await page.waitFor(
    () => (page.stored() || []).length === 2 || page.rows().some((row) => row.text.startsWith('抱歉')),
  );
  return page;
}

function expertRow(page) {
  return page.document.querySelector('#chat-messages .message.expert-msg');
}

test('an expert answer: one row with the thinking folded above the answer, both requests in order', async () => {
  const page = await expertAnswer(['先确认**保护**动作报文。', '1. 调取录波\n2. 核对定值']);
  const row = expertRow(page);
  assert.equal(row.className, 'message assistant qwen expert-msg has-thinking');
  assert.equal(row.querySelector('.expert-avatar').dataset.expert, 'protection');
  assert.equal(row.querySelector('.expert-avatar').title, '继电保护专家');
  assert.deepEqual(
    [...row.querySelector('.message-body').children].map((node) => node.className),
    ['message-thinking collapsed', 'message-content', 'message-actions'],
  );
  const header = row.querySelector('.message-thinking-header');
  assert.deepEqual(
    [header.getAttribute('aria-expanded'), header.querySelector('.message-thinking-toggle').textContent],
    ['false', '▶'],
  );
  assert.equal(row.querySelector('.message-thinking-content strong').textContent, '保护');
  assert.equal(row.querySelectorAll('.message-content li').length, 2);

  const [thinking, answer] = page.proxyCalls().map((call) => call.body);
  assert.equal(page.proxyCalls().length, 2);
  assert.match(thinking.messages.at(-1).content, /^开关越级跳闸怎么查？\n\n\[回答前\] /);
  assert.deepEqual(answer.messages.slice(-3), [
    { role: 'user', content: '开关越级跳闸怎么查？' },
    { role: 'assistant', content: '先确认**保护**动作报文。' },
    {
      role: 'user',
      content:
        '请根据以上思考，直接给出回答内容。不要加「正式回答」等标题。请用段落、列表（- 或 *）、有序列表（1. 2.）和**加粗**组织回答，便于阅读。',
    },
  ]);
  for (const body of [thinking, answer])
    assert.deepEqual([body.model, body.temperature, body.top_p, body.stream], ['qwen-turbo', 0.7, 0.8, true]);
  assert.deepEqual(page.stored()[1], {
    role: 'assistant',
    content: '思考：\n先确认保护动作报文。\n\n回答：\n1. 调取录波\n2. 核对定值',
  });
  page.close();
});

test('the thinking header opens and folds by click and by keyboard', async () => {
  const page = await expertAnswer(['想一想', '答']);
  const header = expertRow(page).querySelector('.message-thinking-header');
  const block = header.parentElement;
  assert.equal(header.getAttribute('role'), 'button');
  assert.equal(header.tabIndex, 0);
  header.click();
  assert.deepEqual(
    [block.classList.contains('collapsed'), header.getAttribute('aria-expanded'), header.lastChild.textContent],
    [false, 'true', '▼'],
  );
  header.dispatchEvent(new page.window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  assert.deepEqual(
    [block.classList.contains('collapsed'), header.getAttribute('aria-expanded'), header.lastChild.textContent],
    [true, 'false', '▶'],
  );
  page.close();
});

const PREFIXES = [
  { answer: '【正式回答】  先断开上级开关。', shown: '先断开上级开关。' },
  { answer: '正式回答：先断开上级开关。', shown: '先断开上级开关。' },
  { answer: '正式回答 : 先断开上级开关。', shown: '先断开上级开关。' },
  { answer: '正式回答很重要，先断开上级开关。', shown: '正式回答很重要，先断开上级开关。' },
];

for (const { answer, shown } of PREFIXES) {
  test(`an answer beginning "${answer.slice(0, 8)}" shows and stores "${shown.slice(0, 8)}"`, async () => {
    const page = await expertAnswer(['思考', answer]);
    assert.equal(expertRow(page).querySelector('.message-content').textContent.trim(), shown);
    assert.equal(page.stored()[1].content, '思考：\n思考\n\n回答：\n' + shown);
    page.close();
  });
}

test('a failed thinking request is shown and passed on; the answer still comes', async () => {
  const page = await expertAnswer([() => jsonResponse({ error: '上游超时' }, 400), '直接回答']);
  const row = expertRow(page);
  assert.equal(row.querySelector('.message-thinking-content').textContent.trim(), '思考失败：上游超时');
  assert.equal(page.proxyCalls()[1].body.messages.at(-2).content, '思考失败：上游超时');
  assert.equal(row.querySelector('.message-content').textContent.trim(), '直接回答');
  page.close();
});

test("a failed answer request shows the failure in words with the service's own, escaped; the failure is stored", async () => {
  const page = await expertAnswer(['思考', () => jsonResponse({ error: '<b>配额</b>用尽' }, 400)]);
  const failure = expertRow(page).querySelector('.message-content .answer-failure');
  assert.equal(failure.getAttribute('role'), 'alert');
  assert.equal(failure.querySelector('.answer-failure-detail').textContent, '详情：<b>配额</b>用尽');
  assert.equal(failure.querySelector('b'), null);
  assert.equal(failure.querySelector('.answer-retry-btn').textContent, '重试');
  assert.equal(page.stored()[1].content, '思考：\n思考\n\n回答：\n回答失败：<b>配额</b>用尽');
  page.close();
});

test('an answer that is only a title shows the hint; the raw answer is stored', async () => {
  const page = await expertAnswer(['思考', '【正式回答】']);
  assert.match(
    expertRow(page).querySelector('.message-content .expert-empty-hint').textContent,
    /^（无输出。请检查：代理是否在 5001 端口启动？/,
  );
  assert.equal(page.stored()[1].content, '思考：\n思考\n\n回答：\n【正式回答】');
  page.close();
});

test('the English page speaks English to the expert and stores "Thinking:" and "Answer:"', async () => {
  const page = await expertAnswer(['Check relay logs.', 'Formal Answer kept.'], {
    path: '/pages/en/en_search.html',
    question: 'Why did the breaker trip?',
    from: 'chat',
  });
  const [thinking, answer] = page.proxyCalls().map((call) => call.body);
  assert.match(thinking.messages[0].content, /^You are a relay protection and fault analysis expert/);
  assert.match(
    thinking.messages.at(-1).content,
    /\n\n\[Before answering:\] Output only your thinking process in English/,
  );
  assert.match(answer.messages.at(-1).content, /^Based on your thinking above, give your answer directly in English/);
  assert.equal(page.stored()[1].content, 'Thinking:\nCheck relay logs.\n\nAnswer:\nFormal Answer kept.');
  page.close();
});

// ---- choosing an expert ---------------------------------------------------------------

test('choosing an expert shows it on both selectors, hides both model selectors and is stored; "none" undoes it', async () => {
  const page = await openChat();
  const { document, window } = page;
  window.KavelApp.expertChoice.chooseExpert('scada');
  for (const prefix of ['', 'initial-']) {
    assert.equal(document.getElementById(prefix + 'expert-selector-text').textContent, '电力监控专家');
    assert.equal(document.getElementById(prefix + 'expert-selector-icon').textContent, '📡');
    assert.equal(document.getElementById(prefix + 'expert-selector-btn').classList.contains('active'), true);
    assert.equal(
      document.getElementById(prefix + 'dual-model-selector-wrapper').classList.contains('hidden-when-expert'),
      true,
    );
    assert.equal(
      document.querySelector(`#${prefix}expert-selector-dropdown [data-expert="scada"]`).classList.contains('active'),
      true,
    );
  }
  assert.equal(page.localStorage.getItem('selectedExpert'), 'scada');
  window.KavelApp.expertChoice.chooseExpert('none');
  assert.equal(document.getElementById('expert-selector-text').textContent, '专家组');
  assert.equal(document.getElementById('expert-selector-icon').textContent, '👥');
  assert.equal(document.getElementById('dual-model-selector-wrapper').classList.contains('hidden-when-expert'), false);
  assert.equal(page.localStorage.getItem('selectedExpert'), 'none');
  assert.equal(window.KavelApp.chat.selectedExpert, null);
  page.close();
});

// ---- the meeting ----------------------------------------------------------------------------

const EXPERT_NAMES = ['配电运维专家', '电能质量专家', '继电保护专家', '电力监控专家', '电力标准专家'];

function meetingAnswers({ longFirst = false } = {}) {
  const answers = [];
  EXPERT_NAMES.forEach((name, index) => {
    answers.push(name + '的思考');
    answers.push(index === 0 && longFirst ? '长'.repeat(620) : name + '的发言');
  });
  answers.push('秘书的思考', 'Summary: 结论是加装滤波器。');
  return answers;
}

test('a meeting: twelve requests in order, each expert seeing those before, one stored record', async () => {
  const page = await openChat({ upstream: scripted(meetingAnswers({ longFirst: true })) });
  page.window.switchToChatMode();
  await page.window.runMeeting(' 园区配电房谐波超标 ');
  const bodies = page.proxyCalls().map((call) => call.body);
  assert.equal(bodies.length, 12);
  assert.ok(bodies.every((body) => body.model === 'qwen-turbo' && body.stream === true));

  // Each expert: its own system prompt, then the topic and the points before it.
  const thinkingRequests = bodies.filter((_, index) => index % 2 === 0).slice(0, 5);
  assert.deepEqual(
    thinkingRequests.map((body) => body.messages.length),
    [2, 2, 2, 2, 2],
  );
  assert.match(thinkingRequests[0].messages[0].content, /^你是工业与园区配电运维专家/);
  assert.match(thinkingRequests[4].messages[0].content, /^你是电力标准与合规专家/);
  assert.equal(
    thinkingRequests[0].messages[1].content.split('\n\n[回答前]')[0],
    '本次会议议题：园区配电房谐波超标\n\n请从你的专业角度简洁发言。',
  );
  const third = thinkingRequests[2].messages[1].content;
  assert.ok(
    third.startsWith(
      '本次会议议题：园区配电房谐波超标\n\n前面专家已发言（供参考）：\n配电运维专家：' +
        '长'.repeat(500) +
        '...\n\n电能质量专家：电能质量专家的发言\n\n请从你的专业角度简洁发言。',
    ),
    third,
  );

  const summary = bodies[10].messages;
  assert.equal(summary[0].content, '你是会议记录员。请根据专家发言写一段简洁的会议总结（要点、共识、建议）。');
  assert.ok(
    summary[1].content.startsWith(
      '请根据以下专家针对议题「园区配电房谐波超标」的发言，写一段简洁的会议总结（要点、共识、建议）。\n\n配电运维专家：',
    ),
  );
  assert.match(summary[1].content, /电力标准专家：电力标准专家的发言\n\n\[写总结前\]/);

  assert.deepEqual(
    page.rows().map((row) => row.kind),
    ['user', ...Array(6).fill('assistant qwen expert-msg has-thinking')],
  );
  assert.equal(page.rows().at(-1).text, '结论是加装滤波器。');
  assert.equal(page.document.querySelectorAll('.expert-avatar')[5].dataset.expert, 'meeting-summary');
  assert.equal(page.document.querySelectorAll('.expert-avatar')[5].title, '会议');

  const stored = page.stored();
  assert.equal(stored.length, 2);
  assert.deepEqual(stored[0], { role: 'user', content: '【会议】园区配电房谐波超标' });
  assert.equal(
    stored[1].content,
    [
      '【会议】园区配电房谐波超标',
      '配电运维专家：' + '长'.repeat(620),
      '电能质量专家：电能质量专家的发言',
      '继电保护专家：继电保护专家的发言',
      '电力监控专家：电力监控专家的发言',
      '电力标准专家：电力标准专家的发言',
      '会议总结：思考：\n秘书的思考\n\n结论是加装滤波器。',
    ].join('\n\n'),
  );
  assert.equal(page.document.getElementById('meeting-btn').disabled, false);
  assert.equal(page.document.getElementById('chat-announcer').textContent, '会议总结：结论是加装滤波器。');
  page.close();
});

test('one expert failing does not stop the meeting: its error is what the others see', async () => {
  const answers = meetingAnswers();
  answers[3] = () => jsonResponse({ error: '模型繁忙' }, 400);
  const page = await openChat({ upstream: scripted(answers) });
  await page.window.runMeeting('母线电压越限');
  const bodies = page.proxyCalls().map((call) => call.body);
  assert.equal(bodies.length, 12);
  assert.match(bodies[4].messages[1].content, /电能质量专家：回答失败：模型繁忙\n\n请从你的专业角度/);
  assert.match(page.stored()[1].content, /\n\n电能质量专家：回答失败：模型繁忙\n\n/);
  page.close();
});

const REFUSALS = [
  { name: 'an empty topic', topic: '  ', alert: '请输入会议议题（也可先发一条消息再点会议）。' },
  { name: 'a meeting already running', topic: '议题', running: true, alert: '会议正在进行中，请稍候。' },
  {
    name: 'no proxy and nobody logged in',
    topic: '议题',
    noProxy: true,
    alert: '需要代理或登录后才能使用会议功能。请先启动本地开发或登录。',
  },
];

for (const { name, topic, running, noProxy, alert } of REFUSALS) {
  test(`a meeting is refused for ${name}`, async () => {
    const page = await openChat();
    if (running) page.window.KavelApp.chatPage.isMeetingRunning = true;
    if (noProxy) {
      page.window.APP_CONFIG.apiProxy.enabled = false;
      page.window.AuthManager.isAuthenticated = () => false;
    }
    await page.window.runMeeting(topic);
    assert.deepEqual(page.alerts, [alert]);
    assert.deepEqual(page.rows(), []);
    assert.equal(page.proxyCalls().length, 0);
    assert.equal(page.stored(), null);
    page.close();
  });
}

// ---- meeting entry points ---------------------------------------------------------------------

function meetingMode(page) {
  const { document } = page;
  return {
    on: page.window.KavelApp.chatPage.meetingInputPending,
    barMarked: document.querySelector('.chat-mode-input-wrapper').classList.contains('meeting-pending'),
    placeholder: document.getElementById('messageInput').placeholder,
    label: document.querySelector('#sendButton .send-label').textContent,
    buttonActive: document.getElementById('meeting-btn').classList.contains('meeting-mode-active'),
  };
}

test('the meeting button with an empty input and no question toggles the meeting input mode', async () => {
  const page = await openChat();
  const button = page.document.getElementById('meeting-btn');
  button.click();
  assert.equal(page.onChatScreen(), true);
  assert.deepEqual(meetingMode(page), {
    on: true,
    barMarked: true,
    placeholder: '请在此输入会议议题（例如：园区配电房谐波超标排查）...',
    label: '开始会议',
    buttonActive: true,
  });
  assert.equal(button.title, '退出专家会议模式（再次点击）');
  button.click();
  assert.deepEqual(meetingMode(page), {
    on: false,
    barMarked: false,
    placeholder: '请输入您的问题或指令...',
    label: '发送',
    buttonActive: false,
  });
  assert.equal(button.title, '进入专家会议模式：填写议题后点「开始会议」');
  assert.equal(page.proxyCalls().length, 0);
  page.close();
});

test('in meeting input mode, sending an empty input leaves the mode and sends nothing', async () => {
  const page = await openChat();
  page.window.enterMeetingInputMode();
  page.window.sendMessage();
  assert.equal(meetingMode(page).on, false);
  assert.equal(page.proxyCalls().length, 0);
  assert.deepEqual(page.rows(), []);
  page.close();
});

test('in meeting input mode, sending a topic starts the meeting on it', async () => {
  const page = await openChat({ upstream: scripted(meetingAnswers()) });
  page.window.enterMeetingInputMode();
  page.document.getElementById('messageInput').value = '电缆接头过热';
  await page.window.sendMessage();
  await page.waitFor(() => (page.stored() || []).length === 2);
  assert.equal(meetingMode(page).on, false);
  assert.equal(page.stored()[0].content, '【会议】电缆接头过热');
  page.close();
});

const LAST_QUESTIONS = [
  { question: '零序电流升高', topic: '零序电流升高' },
  { question: '【会议】 零序电流升高', topic: '零序电流升高' },
  { question: '[MEETING]  Zero-sequence rise', topic: 'Zero-sequence rise' },
];

for (const { question, topic } of LAST_QUESTIONS) {
  test(`the meeting button with an empty input after "${question}" meets on "${topic}"`, async () => {
    const history = [
      { role: 'user', content: question },
      { role: 'assistant', content: '答' },
    ];
    const page = await openChat({ history });
    assert.equal(page.window.resolveMeetingTopic(false), topic);
    page.close();
  });
}

test('the introduction dialog: its texts, Escape closes it, "开始会议" without a topic opens the meeting input mode', async () => {
  const page = await openChat();
  const { document } = page;
  document.getElementById('initial-meeting-btn').click();
  const overlay = document.getElementById('meeting-intro-overlay');
  assert.equal(overlay.classList.contains('show'), true);
  assert.equal(document.body.classList.contains('meeting-intro-open'), true);
  assert.equal(document.getElementById('meeting-intro-title').textContent, '📋 专家会议');
  assert.equal(document.querySelectorAll('#meeting-intro-experts li').length, 5);
  assert.equal(
    document.querySelector('#meeting-intro-experts li').textContent,
    '⚡ 配电运维专家 — 运行工况、巡检与应急处置',
  );
  document.dispatchEvent(new page.window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  assert.equal(overlay.classList.contains('show'), false);
  assert.equal(document.body.classList.contains('meeting-intro-open'), false);

  document.getElementById('initial-meeting-btn').click();
  document.getElementById('meeting-intro-start').click();
  assert.equal(overlay.classList.contains('show'), false);
  assert.equal(page.onChatScreen(), true);
  assert.equal(meetingMode(page).on, true);
  page.close();
});

test('the introduction dialog closes on a click on its backdrop, not on its box', async () => {
  const page = await openChat();
  const { document } = page;
  page.window.showMeetingIntroModal('initial');
  const overlay = document.getElementById('meeting-intro-overlay');
  document.querySelector('.meeting-intro-box').click();
  assert.equal(overlay.classList.contains('show'), true);
  overlay.click();
  assert.equal(overlay.classList.contains('show'), false);
  page.close();
});

test('the introduction dialog started with a topic in the initial input runs the meeting on it', async () => {
  const page = await openChat({ upstream: scripted(meetingAnswers()) });
  const initialInput = page.document.getElementById('main-search-input');
  initialInput.value = '变压器油温高';
  page.window.showMeetingIntroModal('initial');
  page.window.executeMeetingFromIntro();
  assert.equal(initialInput.value, '');
  await page.waitFor(() => (page.stored() || []).length === 2);
  assert.equal(page.stored()[0].content, '【会议】变压器油温高');
  assert.equal(page.onChatScreen(), true);
  page.close();
});
