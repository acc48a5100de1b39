// Answers for a fetch injected into a page under test: server-sent-event
// bodies delivered in chosen pieces (down to one byte per read), bodies that
// wait until the request is cancelled, and JSON answers.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const FIXTURES = path.join(__dirname, '..', 'fixtures');

function fixtureBytes(name) {
  return new Uint8Array(fs.readFileSync(path.join(FIXTURES, name)));
}

function abortError() {
  return new DOMException('The operation was aborted.', 'AbortError');
}

// Cuts `bytes` into reads: "bytes" gives one byte per read, a number that many
// bytes per read, a list of strings the reads as written (each UTF-8 encoded).
function readsOf(body, pieces = 'bytes') {
  if (Array.isArray(pieces)) return pieces.map((piece) => new TextEncoder().encode(piece));
  const bytes = typeof body === 'string' ? new TextEncoder().encode(body) : body;
  const size = pieces === 'bytes' ? 1 : pieces;
  const reads = [];
  for (let start = 0; start < bytes.length; start += size) reads.push(bytes.slice(start, start + size));
  return reads;
}

// A response whose body yields `reads` one per read. With `holdOpen` the body
// stays open after the last read until the request's signal aborts it.
function streamResponse(reads, { status = 200, signal, holdOpen = false } = {}) {
  let index = 0;
  const stream = new ReadableStream({
    start(controller) {
      if (!signal) return;
      const fail = () => {
        try {
          controller.error(abortError());
        } catch {
          // already closed
        }
      };
      if (signal.aborted) fail();
      else signal.addEventListener('abort', fail);
    },
    pull(controller) {
      if (index < reads.length) {
        controller.enqueue(reads[index]);
        index += 1;
        return undefined;
      }
      if (holdOpen) return new Promise(() => {});
      controller.close();
      return undefined;
    },
  });
  return new Response(stream, { status, headers: { 'Content-Type': 'text/event-stream' } });
}

function jsonResponse(value, status = 200) {
  return new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json' } });
}

function sseEvent(payload) {
  return 'data: ' + (typeof payload === 'string' ? payload : JSON.stringify(payload)) + '\n\n';
}

// One chat-completion chunk carrying `content`.
function textChunk(content) {
  return sseEvent({ choices: [{ index: 0, delta: { content }, finish_reason: null }] });
}

// A whole answer: one chunk per piece, then [DONE].
function answerStream(pieces) {
  return pieces.map(textChunk).join('') + 'data: [DONE]\n\n';
}

// A fetch that records every call and rejects like the web view when the signal aborts.
function recordingFetch(answer) {
  const calls = [];
  async function fetch(url, init = {}) {
    const call = { url: String(url), init, body: parseBody(init.body) };
    calls.push(call);
    if (init.signal && init.signal.aborted) throw abortError();
    const response = await answer(call);
    if (!response) throw new TypeError('Failed to fetch');
    return response;
  }
  fetch.calls = calls;
  return fetch;
}

function parseBody(body) {
  if (typeof body !== 'string') return body;
  try {
    return JSON.parse(body);
  } catch {
    return body;
  }
}

module.exports = {
  fixtureBytes,
  readsOf,
  streamResponse,
  jsonResponse,
  sseEvent,
  textChunk,
  answerStream,
  recordingFetch,
  abortError,
};
