/*
 * The expert group: an expert's message row with its collapsible thinking
 * block, and the think-then-answer exchange (a thinking request, then the
 * answer request that sees the thinking), used for expert answers and for the
 * meeting's summary.
 *
 * Load after escape-html.js, expert-texts.js, message-rows.js and model-stream.js.
 */
(function () {
  'use strict';

  const scroll = window.KavelApp.chatScroll;
  const rows = window.KavelApp.chatRows;
  const models = window.KavelApp.chatModels;
  const expertTexts = window.KavelApp.expertTexts;
  const meetingTexts = expertTexts.meeting;
  const ROW_SETTLE_MS = 50;

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  const escapeHtml = window.escapeHtml;

  function errorMessage(error) {
    return (error && error.message) || String(error);
  }

  // ---- The thinking block ------------------------------------------------------

  function setCollapsed(block, collapsed) {
    block.classList.toggle('collapsed', collapsed);
    const header = block.querySelector('.message-thinking-header');
    if (header) header.setAttribute('aria-expanded', collapsed ? 'false' : 'true');
    const toggle = block.querySelector('.message-thinking-toggle');
    if (toggle) toggle.textContent = collapsed ? '▶' : '▼';
  }

  function thinkingBlock() {
    const block = element('div', 'message-thinking');
    const header = element('div', 'message-thinking-header');
    header.setAttribute('role', 'button');
    header.tabIndex = 0;
    header.setAttribute('aria-expanded', 'true');
    header.append(element('span', 'message-thinking-title', meetingTexts.thinkingTitle), element('span', 'message-thinking-toggle', '▼'));
    const content = element('div', 'message-thinking-content loading', meetingTexts.thinkingPlaceholder);
    function toggle() {
      setCollapsed(block, !block.classList.contains('collapsed'));
    }
    header.addEventListener('click', toggle);
    header.addEventListener('keydown', function (event) {
      if (event.key !== 'Enter' && event.key !== ' ') return;
      event.preventDefault();
      toggle();
    });
    block.append(header, content);
    return { block: block, content: content };
  }

  // Thinking and answer as one text, the way the conversation stores them.
  function combinedText(thinking, answer) {
    if (!thinking) return answer;
    return meetingTexts.thinkingLabel + '\n' + thinking + '\n\n' + meetingTexts.answerLabel + '\n' + answer;
  }

  // ---- The expert row ------------------------------------------------------------

  function addExpertMessageWithThinking(expertId) {
    const list = document.getElementById('chat-messages');
    const row = element('div', 'message assistant qwen expert-msg has-thinking');
    const messageId = rows.newMessageId();
    row.dataset.messageId = messageId;
    const avatar = rows.expertAvatar(expertId);
    if (expertId === 'meeting-summary') avatar.title = window.EXPERT_AVATAR[expertId].label;

    const body = element('div', 'message-body');
    const thinking = thinkingBlock();
    const content = element('div', 'message-content');
    const actions = element('div', 'message-actions');
    actions.appendChild(rows.copyButton(function () {
      return combinedText(rows.renderedText(thinking.content).trim(), rows.renderedText(content));
    }));
    body.append(thinking.block, content, actions);
    row.append(avatar, body);

    const wasAtEnd = scroll.listIsAtEnd();
    list.appendChild(row);
    setTimeout(function () {
      scroll.updateScrollButton();
      if (wasAtEnd) scroll.scrollToBottom();
    }, ROW_SETTLE_MS);
    return { messageId: messageId, thinkingEl: thinking.content, contentEl: content };
  }

  // ---- The exchange ------------------------------------------------------------------

  function withInstructionOnLastQuestion(messages, instruction) {
    const copy = messages.map(function (message) {
      return { role: message.role, content: message.content };
    });
    const last = copy[copy.length - 1];
    if (last && last.role === 'user') last.content = (last.content || '') + instruction;
    return copy;
  }

  function stripLeadingTitle(answer, prefixes) {
    for (const prefix of prefixes) {
      if (prefix.test(answer)) return answer.replace(prefix, '');
    }
    return answer;
  }

  function showFailure(contentEl, failureText) {
    contentEl.innerHTML = '<p class="expert-failure" style="color:#c62828">' + escapeHtml(failureText) + '</p>';
  }

  function proxyAvailable() {
    return models.proxyIsOn() && !!window.AIProxy;
  }

  async function thinkThenAnswer(texts, messages, thinkingEl, contentEl, signal) {
    if (!proxyAvailable()) throw new Error(texts.proxyRequired);
    const config = window.ALIBABA_AI_CONFIG;

    thinkingEl.textContent = '';
    thinkingEl.classList.remove('loading');
    let thinking;
    try {
      thinking = await window.streamModelResponse(config, withInstructionOnLastQuestion(messages, texts.thinkingInstruction), thinkingEl, signal);
    } catch (error) {
      thinking = texts.thinkingFailed + errorMessage(error);
      thinkingEl.innerHTML = window.renderMarkdown(thinking);
    }
    if (signal && signal.aborted) return '';

    // The answer is what the reader waits for: the thinking folds away.
    const block = thinkingEl.closest('.message-thinking');
    if (block) setCollapsed(block, true);

    const answerMessages = messages.concat([
      { role: 'assistant', content: thinking },
      { role: 'user', content: texts.answerFollowup },
    ]);
    let answer;
    try {
      answer = await window.streamModelResponse(config, answerMessages, contentEl, signal);
    } catch (error) {
      const failure = texts.answerFailed + errorMessage(error);
      window.KavelApp.answerFailures.showIn(contentEl, error);
      return failure;
    }

    const cleaned = stripLeadingTitle(answer, texts.prefixes).trim();
    if (cleaned !== answer && cleaned) contentEl.innerHTML = window.renderMarkdown(cleaned);
    if (!cleaned && texts.emptyHint) {
      contentEl.innerHTML = '<p class="expert-empty-hint">' + escapeHtml(texts.emptyHint) + '</p>';
    }
    return cleaned || answer;
  }

  function callExpertWithThinking(messages, expertId, thinkingEl, contentEl, signal) {
    return thinkThenAnswer(expertTexts.exchange.expert, messages, thinkingEl, contentEl, signal);
  }

  function callMeetingSummaryWithThinking(messages, thinkingEl, contentEl, signal) {
    return thinkThenAnswer(expertTexts.exchange.summary, messages, thinkingEl, contentEl, signal);
  }

  window.addExpertMessageWithThinking = addExpertMessageWithThinking;
  window.callExpertWithThinking = callExpertWithThinking;
  window.callMeetingSummaryWithThinking = callMeetingSummaryWithThinking;
  window.KavelApp.expertGroup = {
    combinedText: combinedText,
    stripLeadingTitle: stripLeadingTitle,
    showFailure: showFailure,
    proxyAvailable: proxyAvailable,
    escapeHtml: escapeHtml,
  };
})();
