// The client's server-sent-event reader, fed from recorded provider streams
// byte by byte and from hand-made bodies that break the usual framing.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadClient, plain } = require('./support/client.js');
const { fixtureBytes, readsOf, streamResponse, recordingFetch, sseEvent, textChunk } = require('./support/streams.js');

const QUESTION = [{ role: 'user', content: '变压器油温过高怎么办？' }];

async function streamThrough(operation, reads) {
  const fetch = recordingFetch((call) => streamResponse(reads, { signal: call.init.signal }));
  const page = await loadClient({ fetch });
  const seen = [];
  try {
    const result = await page.window.AIProxy[operation](QUESTION, { model: 'qwen-turbo' }, (piece, fullText) => {
      seen.push({ piece, fullText });
    });
    return { result: plain(result), seen, page };
  } catch (error) {
    return { error, seen, page };
  }
}

function runningTexts(pieces) {
  return pieces.map((_, index) => pieces.slice(0, index + 1).join(''));
}

const RECORDED = [
  {
    name: 'DeepSeek',
    file: 'deepseek-stream.sse',
    operation: 'callDeepSeekStream',
    pieces: ['变压器', '油温过高时，', '应先检查**负载**', '与冷却系统。\n\n', '1. 核对油位计', '\n2. 检查风扇 ✅'],
  },
  {
    name: 'DashScope compatible mode',
    file: 'dashscope-stream.sse',
    operation: 'callAlibabaStream',
    pieces: ['功率因数', '低于 0.9 时，', '建议投入', '**无功补偿**装置。', '\n- 电容器组\n- SVG'],
  },
];

for (const stream of RECORDED) {
  test(`${stream.name} stream read one byte at a time gives every piece once, intact`, async () => {
    const { result, seen, page } = await streamThrough(stream.operation, readsOf(fixtureBytes(stream.file), 'bytes'));
    page.close();
    assert.deepEqual(
      seen.map((call) => call.piece),
      stream.pieces,
    );
    assert.deepEqual(
      seen.map((call) => call.fullText),
      runningTexts(stream.pieces),
    );
    assert.deepEqual(result, { content: stream.pieces.join(''), done: true });
  });
}

const role = sseEvent({ choices: [{ index: 0, delta: { role: 'assistant' }, finish_reason: null }] });
const finishOnly = sseEvent({ choices: [{ index: 0, delta: {}, finish_reason: 'stop' }] });
const usageOnly = sseEvent({ choices: [], usage: { total_tokens: 9 } });

const FRAMING = [
  {
    name: 'an event split across two reads is parsed once, after its blank line',
    reads: ['data: {"choices":[{"delta":{"content":"谐', '波"}}]}\n', '\n' + 'data: [DONE]\n\n'],
    pieces: ['谐波'],
  },
  {
    name: 'two events in one read both count',
    reads: [textChunk('电压') + textChunk('偏差'), 'data: [DONE]\n\n'],
    pieces: ['电压', '偏差'],
  },
  {
    name: 'role-only and finish-only chunks add nothing and do not end the read',
    reads: [role + textChunk('A'), finishOnly + usageOnly + textChunk('B') + 'data: [DONE]\n\n'],
    pieces: ['A', 'B'],
  },
  {
    name: 'events that are not "data: " lines are ignored',
    reads: [': keep-alive\n\nevent: ping\n\n' + textChunk('ok') + 'data:[DONE]\n\n' + 'data: [DONE]\n\n'],
    pieces: ['ok'],
  },
  {
    name: 'nothing after [DONE] is read',
    reads: [textChunk('前') + 'data: [DONE]\n\n' + textChunk('后')],
    pieces: ['前'],
  },
  {
    name: 'a last event without its blank line is dropped when the body ends',
    reads: [textChunk('完整'), 'data: {"choices":[{"delta":{"content":"半截"}}]}\n'],
    pieces: ['完整'],
  },
  {
    name: 'a body that ends without [DONE] resolves with the text so far',
    reads: [textChunk('一'), textChunk('二')],
    pieces: ['一', '二'],
  },
];

for (const stream of FRAMING) {
  test(`stream framing: ${stream.name}`, async () => {
    const { result, seen, error, page } = await streamThrough(
      'callAlibabaStream',
      readsOf(null, stream.reads.map(String)),
    );
    page.close();
    assert.ifError(error);
    assert.deepEqual(
      seen.map((call) => call.piece),
      stream.pieces,
    );
    assert.deepEqual(result, { content: stream.pieces.join(''), done: true });
  });
}

test('a Chinese character cut between two reads (raw bytes) is decoded intact', async () => {
  const bytes = new TextEncoder().encode(textChunk('闪变') + 'data: [DONE]\n\n');
  const cut = bytes.indexOf(0xe9) + 1; // inside the three bytes of the first character
  const { result } = await streamThrough('callAlibabaStream', [bytes.slice(0, cut), bytes.slice(cut)]);
  assert.equal(result.content, '闪变');
});

const FAILING = [
  {
    name: 'an error event with a message fails with that message',
    reads: [textChunk('部分'), sseEvent({ error: { message: '余额不足', code: 'insufficient_quota' } })],
    message: 'API错误: 余额不足',
  },
  {
    name: 'an error event with only a code fails with the code',
    reads: [sseEvent({ error: { code: 'rate_limit_exceeded' } })],
    message: 'API错误: rate_limit_exceeded',
  },
  {
    name: 'an error event without message or code fails with its JSON form',
    reads: [sseEvent({ error: { type: 'server_error', param: null } })],
    message: 'API错误: {"type":"server_error","param":null}',
  },
];

for (const stream of FAILING) {
  test(`stream errors: ${stream.name}`, async () => {
    const { error, page } = await streamThrough('callDeepSeekStream', readsOf(null, stream.reads));
    assert.ok(error, 'the call fails');
    assert.equal(error.message, stream.message);
    assert.ok(page.messages('error').some((line) => line.startsWith('AI流式调用失败:')));
    page.close();
  });
}

test('a payload that is not JSON is skipped with a warning and the read goes on', async () => {
  const reads = readsOf(null, ['data: {"choices":[{"delta"\n\n', textChunk('继续') + 'data: [DONE]\n\n']);
  const { result, seen, page } = await streamThrough('callAlibabaStream', reads);
  assert.deepEqual(
    seen.map((call) => call.piece),
    ['继续'],
  );
  assert.equal(result.content, '继续');
  assert.ok(page.messages('warn').some((line) => line.startsWith('流式数据解析失败:')));
  page.close();
});

test('aborting the signal mid-stream rejects with an AbortError', async () => {
  const fetch = recordingFetch((call) =>
    streamResponse(readsOf(null, [textChunk('开始')]), { signal: call.init.signal, holdOpen: true }),
  );
  const page = await loadClient({ fetch });
  const controller = new page.window.AbortController();
  const pieces = [];
  const pending = page.window.AIProxy.callAlibabaStream(
    QUESTION,
    {},
    (piece) => {
      pieces.push(piece);
      controller.abort();
    },
    controller.signal,
  );
  await assert.rejects(pending, (error) => error.name === 'AbortError');
  assert.deepEqual(pieces, ['开始']);
  page.close();
});
