/*
 * Why an answer failed, in a sentence a person reads: each failure the chat
 * meets (server unreachable, service not set up, service busy, provider
 * error, stream cut) is
 * named once here with its words in both languages and what to do, and shown
 * in the answer's own bubble with a retry button. The retry asks the page
 * (event `kavel:retry-answer` on the document, detail { row }) to ask again.
 *
 * Load after chat-texts.js; publishes KavelApp.answerFailures.
 */
(function () {
  'use strict';

  const english = window.KavelApp.chatPageFacts.english;

  // Read top to bottom: the first rule that matches names the failure.
  const SENTENCES = {
    unreachable: [
      '无法连接到 AI 服务器：网络不通或服务器未启动。请检查网络连接后点“重试”。',
      'Cannot reach the AI server: the network is down or the server is not running. Check your connection, then press Retry.',
    ],
    notConfigured: [
      'AI 模型服务尚未配置，暂时无法回答。请管理员在服务器上设置模型服务的地址和密钥（见服务器配置文档）。',
      "The AI model service is not set up yet, so no answer can come. The administrator must give the server the model service's address and key (see the server's configuration guide).",
    ],
    busy: [
      'AI 服务暂时繁忙，没能回答这个问题。请稍等片刻后点“重试”。',
      'The AI service is busy and could not answer this question. Wait a moment, then press Retry.',
    ],
    provider: [
      'AI 模型服务返回了错误，没能给出回答。请稍后点“重试”；如果一再出现，请联系管理员。',
      'The AI model service returned an error and gave no answer. Press Retry later; if it keeps happening, contact the administrator.',
    ],
    streamCut: [
      '回答在传输途中中断了，上面只是其中一部分。请点“重试”重新生成完整回答。',
      'The answer was cut off on its way; what is above is only part of it. Press Retry for a complete answer.',
    ],
    other: [
      '没能得到回答。请点“重试”；如果一再出现，请刷新页面。',
      'No answer came. Press Retry; if it keeps happening, reload the page.',
    ],
  };
  const RETRY = ['重试', 'Retry'];
  const DETAIL = ['详情：', 'Details: '];

  function words(pair) {
    return pair[english ? 1 : 0];
  }

  function statusOf(message) {
    const found = /HTTP(?:错误)?:?\s*(\d{3})/.exec(message);
    return found ? Number(found[1]) : 0;
  }

  function isUnsent(error, message) {
    return (error && error.name === 'TypeError') ||
      /Failed to fetch|Load failed|NetworkError|network error/i.test(message);
  }

  // The kind of failure: unreachable, notConfigured, busy, provider, streamCut or other.
  function kindOf(error) {
    const message = (error && error.message) || String(error || '');
    const status = statusOf(message);
    if ((error && error.streamCut) || /连接中断|回答不完整|stream (was )?cut/i.test(message)) return 'streamCut';
    // A network failure after part of the answer came is a cut stream, not an unreachable server.
    if (isUnsent(error, message)) return error && error.receivedText ? 'streamCut' : 'unreachable';
    // Retrying cannot help a service that was never set up: say so first.
    if (/尚未配置|not configured/i.test((error && error.serverSaid) || message)) return 'notConfigured';
    if (status === 429 || status === 503 || /繁忙|过于频繁|busy|too many/i.test(message)) return 'busy';
    if (status >= 500 || /^API错误|服务返回错误|服务报告了错误|无法识别的数据/.test(message)) return 'provider';
    return 'other';
  }

  // The service's own words are kept as a detail where they say more than a status.
  function detailOf(error, kind) {
    const message = (error && error.message) || '';
    if (kind === 'unreachable' || kind === 'streamCut') return '';
    // Which setting is missing is in the server's words.
    if (kind === 'notConfigured' && error && error.serverSaid) return error.serverSaid;
    if (!message) return '';
    if (/^HTTP(?:错误)?:?\s*\d{3}$/.test(message.trim())) return '';
    return message.replace(/^API错误:\s*/, '');
  }

  function describe(error) {
    const kind = kindOf(error);
    return { kind: kind, sentence: words(SENTENCES[kind]), detail: detailOf(error, kind) };
  }

  // The failure block: the sentence, the service's words if any, a retry button.
  function failureBlock(error) {
    const described = describe(error);
    const block = document.createElement('div');
    block.className = 'answer-failure';
    block.dataset.failure = described.kind;
    block.setAttribute('role', 'alert');
    const sentence = document.createElement('p');
    sentence.className = 'answer-failure-text';
    sentence.textContent = described.sentence;
    block.appendChild(sentence);
    if (described.detail) {
      const detail = document.createElement('p');
      detail.className = 'answer-failure-detail';
      detail.textContent = words(DETAIL) + described.detail;
      block.appendChild(detail);
    }
    // A meeting goes on to the next expert: there is no one answer to ask again.
    if (window.KavelApp.chatPage && window.KavelApp.chatPage.isMeetingRunning) return block;
    const retry = document.createElement('button');
    retry.type = 'button';
    retry.className = 'answer-retry-btn';
    retry.textContent = words(RETRY);
    retry.addEventListener('click', function () {
      const row = block.closest('.message');
      document.dispatchEvent(new CustomEvent('kavel:retry-answer', { detail: { row: row } }));
    });
    block.appendChild(retry);
    return block;
  }

  // Shows the failure in `content` (an answer's content or a compare card):
  // what arrived before a cut stays above it, the waiting dots go.
  function showIn(content, error) {
    content.querySelectorAll('.model-card-loading, .typing-indicator, .answer-failure').forEach(function (node) {
      node.remove();
    });
    if (!error || !error.receivedText) content.textContent = '';
    const block = failureBlock(error);
    content.appendChild(block);
    return block;
  }

  window.KavelApp.answerFailures = { describe: describe, showIn: showIn, kindOf: kindOf };
})();
