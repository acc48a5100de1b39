/*
 * The expert meeting: five experts speak on one topic in a fixed order, each
 * seeing the points of those before, and a secretary sums up; stored as one
 * question and one answer. Also its entry points: the meeting buttons, the
 * meeting input mode of the chat input and the introduction dialog.
 *
 * Load after expert-group.js and expert-choice.js; switchToChatMode comes from
 * search-page.js and is looked up when needed.
 */
(function () {
  'use strict';

  const chat = window.KavelApp.chat;
  const page = window.KavelApp.chatPage;
  const scroll = window.KavelApp.chatScroll;
  const models = window.KavelApp.chatModels;
  const group = window.KavelApp.expertGroup;
  const expertTexts = window.KavelApp.expertTexts;
  const texts = expertTexts.meeting;
  const english = window.KavelApp.chatPageFacts.english;
  const CONTEXT_CHARACTERS_PER_EXPERT = 500;
  const FOCUS_AFTER_MODE_MS = 100;
  const FOCUS_AFTER_DIALOG_MS = 280;

  const MODE_TEXTS = {
    placeholderOn: english
      ? 'Please enter the meeting topic here (e.g. harmonic exceedance in park substation)...'
      : '请在此输入会议议题（例如：园区配电房谐波超标排查）...',
    placeholderOff: english ? 'Enter your question or instruction...' : '请输入您的问题或指令...',
    buttonTitleOn: english ? 'Exit expert meeting mode (click again)' : '退出专家会议模式（再次点击）',
    buttonTitleOff: english ? 'Enter expert meeting mode' : '进入专家会议模式：填写议题后点「开始会议」',
  };

  const INTRO = {
    title: '📋 专家会议',
    description: '以您输入的议题为核心，五位电力领域 AI 专家依次发言并自动生成会议总结。点击「开始会议」后，请在下方输入框填写议题，再点「开始会议」或「专家会议」发起。',
    experts: [
      '⚡ 配电运维专家 — 运行工况、巡检与应急处置',
      '📈 电能质量专家 — 谐波、功率因数与限值解读',
      '🛡️ 继电保护专家 — 保护定值、动作逻辑与录波分析',
      '📡 电力监控专家 — SCADA 数据与告警联动',
      '📋 电力标准专家 — 国标规范与合规建议',
    ],
    dismiss: '知道了',
    start: '开始会议',
  };

  page.isMeetingRunning = false;
  page.meetingInputPending = false;
  page.meetingIntroSource = 'chat';

  function byId(id) {
    return document.getElementById(id);
  }

  function errorMessage(error) {
    return (error && error.message) || String(error);
  }

  function firstCharacters(text, count) {
    const characters = Array.from(text);
    return characters.length > count ? characters.slice(0, count).join('') + '...' : text;
  }

  function followIfAtEnd(wasAtEnd) {
    if (wasAtEnd) scroll.scrollToBottom();
    else scroll.updateScrollButton();
  }

  // ---- The meeting --------------------------------------------------------------

  function refusal(topic) {
    if (!topic) return texts.emptyTopic;
    if (page.isMeetingRunning) return texts.alreadyRunning;
    if (!models.proxyIsOn()) return texts.proxyRequired;
    return null;
  }

  async function expertSpeaks(expertId, topic, context, signal) {
    const wasAtEnd = scroll.listIsAtEnd();
    const row = window.addExpertMessageWithThinking(expertId);
    followIfAtEnd(wasAtEnd);
    const messages = [
      { role: 'system', content: window.EXPERT_SYSTEM_PROMPTS[expertId].prompt },
      { role: 'user', content: expertTexts.meetingPrompt(topic, context) },
    ];
    try {
      return await window.callExpertWithThinking(messages, expertId, row.thinkingEl, row.contentEl, signal);
    } catch (error) {
      const reply = texts.errorPrefix + errorMessage(error);
      group.showFailure(row.contentEl, reply);
      return reply;
    }
  }

  async function secretarySums(topic, context, signal) {
    const row = window.addExpertMessageWithThinking('meeting-summary');
    const messages = [
      { role: 'system', content: texts.secretaryPrompt },
      { role: 'user', content: expertTexts.summaryRequest(topic, context) },
    ];
    let summary;
    try {
      summary = await window.callMeetingSummaryWithThinking(messages, row.thinkingEl, row.contentEl, signal);
    } catch (error) {
      summary = expertTexts.exchange.summary.answerFailed + errorMessage(error);
      row.contentEl.innerHTML = window.renderMarkdown(summary);
    }
    const thinking = window.KavelApp.chatRows.renderedText(row.thinkingEl).trim();
    return { summary: summary, thinking: thinking };
  }

  function meetingRecord(topic, replies, summary) {
    const speeches = window.MEETING_ORDER.map(function (expertId, index) {
      return window.EXPERT_SYSTEM_PROMPTS[expertId].name + '：' + replies[index];
    });
    const summaryThinking = summary.thinking ? texts.thinkingLabel + '\n' + summary.thinking + '\n\n' : '';
    return texts.topicPrefix + topic + '\n\n' + speeches.join('\n\n') + '\n\n' +
      texts.summaryLabel + summaryThinking + summary.summary;
  }

  async function runMeeting(topic) {
    const subject = String(topic || '').trim();
    const refused = refusal(subject);
    if (refused) {
      alert(refused);
      return;
    }
    page.isMeetingRunning = true;
    const button = /** @type {HTMLButtonElement | null} */ (byId('meeting-btn'));
    if (button) button.disabled = true;
    let controller = null;
    try {
      const question = texts.topicPrefix + subject;
      // (A question row stops whatever answer was running.)
      window.addMessage(question, 'user', true, null, null);
      chat.conversationHistory.push({ role: 'user', content: question });
      window.saveHistory();
      // The stop button and Escape end the meeting where it is: what was said
      // stays on screen, nothing of it is stored.
      controller = new AbortController();
      chat.currentAbortController = controller;
      const signal = controller.signal;

      const replies = [];
      let context = '';
      for (const expertId of window.MEETING_ORDER) {
        const reply = await expertSpeaks(expertId, subject, context, signal);
        if (signal.aborted) return;
        replies.push(reply);
        context += (context ? '\n\n' : '') + window.EXPERT_SYSTEM_PROMPTS[expertId].name + '：' +
          firstCharacters(reply, CONTEXT_CHARACTERS_PER_EXPERT);
      }
      const summary = await secretarySums(subject, context, signal);
      if (signal.aborted) return;

      const wasAtEnd = scroll.listIsAtEnd();
      chat.conversationHistory.push({ role: 'assistant', content: meetingRecord(subject, replies, summary) });
      window.saveHistory();
      followIfAtEnd(wasAtEnd);
      // Screen readers hear the summary once the meeting is over.
      const announcer = byId('chat-announcer');
      if (announcer) announcer.textContent = texts.summaryLabel + summary.summary;
    } finally {
      if (controller && chat.currentAbortController === controller) chat.currentAbortController = null;
      page.isMeetingRunning = false;
      if (button) button.disabled = false;
    }
  }

  // ---- Meeting input mode ----------------------------------------------------------

  function enterMeetingInputMode() {
    page.meetingInputPending = true;
    const bar = document.querySelector('.chat-mode-input-wrapper');
    if (bar) bar.classList.add('meeting-pending');
    const input = /** @type {HTMLTextAreaElement | null} */ (byId('messageInput'));
    if (input) {
      input.value = '';
      input.placeholder = MODE_TEXTS.placeholderOn;
    }
    const label = document.querySelector('#sendButton .send-label');
    if (label) {
      label.textContent = english ? 'Start meeting' : '开始会议';
      byId('sendButton').title = english
        ? 'Start the meeting once a topic is entered; with an empty input, click to leave meeting mode'
        : '填写议题后开始会议；输入框为空时点击可退出专家会议模式';
    }
    const button = byId('meeting-btn');
    if (button) {
      button.classList.add('meeting-mode-active');
      button.title = MODE_TEXTS.buttonTitleOn;
      button.setAttribute('aria-pressed', 'true');
    }
  }

  function clearMeetingInputMode() {
    page.meetingInputPending = false;
    const bar = document.querySelector('.chat-mode-input-wrapper');
    if (bar) bar.classList.remove('meeting-pending');
    const input = /** @type {HTMLTextAreaElement | null} */ (byId('messageInput'));
    if (input && !document.getElementById('chat-input-container')) input.placeholder = MODE_TEXTS.placeholderOff;
    else if (input) window.applyExpertInputTheme(chat.selectedExpert);
    const label = document.querySelector('#sendButton .send-label');
    if (label) {
      label.textContent = english ? 'Send' : '发送';
      byId('sendButton').title = english ? 'Send message' : '发送消息';
    }
    const button = byId('meeting-btn');
    if (button) {
      button.classList.remove('meeting-mode-active');
      button.title = MODE_TEXTS.buttonTitleOff;
      button.setAttribute('aria-pressed', 'false');
    }
  }

  // The chat input's text, else the last question without its meeting mark.
  function resolveMeetingTopic(fromInitial) {
    if (fromInitial) {
      const initial = /** @type {HTMLTextAreaElement | null} */ (byId('main-search-input'));
      return initial ? String(initial.value || '').trim() : '';
    }
    const input = /** @type {HTMLTextAreaElement | null} */ (byId('messageInput'));
    const typed = input ? String(input.value || '').trim() : '';
    if (typed) return typed;
    for (let i = chat.conversationHistory.length - 1; i >= 0; i -= 1) {
      const entry = chat.conversationHistory[i];
      if (entry.role !== 'user') continue;
      return String(entry.content || '').replace(/^(【会议】|\[meeting\])\s*/i, '').trim();
    }
    return '';
  }

  function ensureChatScreen() {
    const container = byId('chat-container');
    if (container && !container.classList.contains('active')) window.switchToChatMode();
  }

  function focusChatInputSoon(delay) {
    setTimeout(function () {
      const input = byId('messageInput');
      if (input) input.focus();
    }, delay);
  }

  function startMeetingFromChat() {
    ensureChatScreen();
    if (page.meetingInputPending) {
      clearMeetingInputMode();
      return;
    }
    const topic = resolveMeetingTopic(false);
    if (!topic) {
      enterMeetingInputMode();
      focusChatInputSoon(FOCUS_AFTER_MODE_MS);
      return;
    }
    const input = /** @type {HTMLTextAreaElement | null} */ (byId('messageInput'));
    if (input) input.value = '';
    clearMeetingInputMode();
    runMeeting(topic);
  }

  // The send procedure hands over here while the meeting input mode is on.
  function sendInMeetingMode(topic) {
    const input = /** @type {HTMLTextAreaElement | null} */ (byId('messageInput'));
    if (!topic) {
      clearMeetingInputMode();
      if (input) input.focus();
      return;
    }
    if (input) input.value = '';
    clearMeetingInputMode();
    runMeeting(topic);
  }

  // ---- The introduction dialog ---------------------------------------------------------

  function fillIntro() {
    const title = byId('meeting-intro-title');
    if (title) title.textContent = INTRO.title;
    const description = byId('meeting-intro-desc');
    if (description) description.textContent = INTRO.description;
    const list = byId('meeting-intro-experts');
    if (list) {
      list.textContent = '';
      INTRO.experts.forEach(function (line) {
        const item = document.createElement('li');
        item.textContent = line;
        list.appendChild(item);
      });
    }
    const dismiss = byId('meeting-intro-dismiss');
    if (dismiss) dismiss.textContent = INTRO.dismiss;
    const start = byId('meeting-intro-start');
    if (start) start.textContent = INTRO.start;
  }

  let focusBeforeIntro = null;

  function showMeetingIntroModal(source) {
    const overlay = byId('meeting-intro-overlay');
    if (!overlay) return;
    page.meetingIntroSource = source === 'initial' ? 'initial' : 'chat';
    fillIntro();
    focusBeforeIntro = document.activeElement;
    overlay.classList.add('show');
    overlay.setAttribute('aria-hidden', 'false');
    document.body.classList.add('meeting-intro-open');
    const start = byId('meeting-intro-start');
    if (start) start.focus();
  }

  function closeMeetingIntro() {
    const overlay = byId('meeting-intro-overlay');
    if (!overlay) return;
    overlay.classList.remove('show');
    overlay.setAttribute('aria-hidden', 'true');
    document.body.classList.remove('meeting-intro-open');
    if (focusBeforeIntro && typeof focusBeforeIntro.focus === 'function') focusBeforeIntro.focus();
    focusBeforeIntro = null;
  }

  function introShown() {
    const overlay = byId('meeting-intro-overlay');
    return !!(overlay && overlay.classList.contains('show'));
  }

  function executeMeetingFromIntro() {
    closeMeetingIntro();
    const fromInitial = page.meetingIntroSource === 'initial';
    const topic = resolveMeetingTopic(fromInitial);
    if (fromInitial) {
      const initial = /** @type {HTMLTextAreaElement | null} */ (byId('main-search-input'));
      if (initial) initial.value = '';
    }
    ensureChatScreen();
    if (topic) {
      clearMeetingInputMode();
      const input = /** @type {HTMLTextAreaElement | null} */ (byId('messageInput'));
      if (input) input.value = '';
      runMeeting(topic);
      return;
    }
    enterMeetingInputMode();
    focusChatInputSoon(FOCUS_AFTER_DIALOG_MS);
  }

  function bindMeetingControls() {
    const chatButton = byId('meeting-btn');
    if (chatButton) {
      chatButton.title = MODE_TEXTS.buttonTitleOff;
      chatButton.addEventListener('click', function (event) {
        event.preventDefault();
        startMeetingFromChat();
      });
    }
    const initialButton = byId('initial-meeting-btn');
    if (initialButton) {
      initialButton.addEventListener('click', function (event) {
        event.preventDefault();
        showMeetingIntroModal('initial');
      });
    }
    const overlay = byId('meeting-intro-overlay');
    if (!overlay) return;
    const dismiss = byId('meeting-intro-dismiss');
    if (dismiss) dismiss.addEventListener('click', closeMeetingIntro);
    const start = byId('meeting-intro-start');
    if (start) start.addEventListener('click', executeMeetingFromIntro);
    overlay.addEventListener('click', function (event) {
      if (event.target === overlay) closeMeetingIntro();
    });
    document.addEventListener('keydown', function (event) {
      if (event.key === 'Escape' && introShown()) {
        event.preventDefault();
        closeMeetingIntro();
      }
    });
  }

  window.runMeeting = runMeeting;
  window.startMeetingFromChat = startMeetingFromChat;
  window.showMeetingIntroModal = showMeetingIntroModal;
  window.executeMeetingFromIntro = executeMeetingFromIntro;
  window.enterMeetingInputMode = enterMeetingInputMode;
  window.clearMeetingInputMode = clearMeetingInputMode;
  window.resolveMeetingTopic = resolveMeetingTopic;
  window.KavelApp.chatMeeting = {
    sendInMeetingMode: sendInMeetingMode,
    bindMeetingControls: bindMeetingControls,
    introShown: introShown,
    meetingRecord: meetingRecord,
  };
})();
