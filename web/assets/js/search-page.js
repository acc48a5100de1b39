/*
 * The chat page: page entry, the two screens (initial and chat), the two send
 * procedures, routing a question to its models, clearing, and the inputs.
 *
 * Loaded after ai_proxy.js and the chat scripts (chat/*.js), which hold the
 * state, the renderer, the message rows, the scrolling aids and the model routes.
 */
(function () {
  'use strict';

  const chat = window.KavelApp.chat;
  const page = window.KavelApp.chatPage;
  const text = window.KavelApp.chatText;
  const scroll = window.KavelApp.chatScroll;
  const rows = window.KavelApp.chatRows;
  const models = window.KavelApp.chatModels;

  const SEND_DEBOUNCE_MS = 300;
  const CHAT_INPUT_MAX_HEIGHT_PX = 120;
  const COMPARE_CONTEXT_LIMIT = 1600;

  function byId(id) {
    return document.getElementById(id);
  }

  // The older layouts give the initial input and button no id.
  function initialInput() {
    return byId('main-search-input') || document.querySelector('#initial-search-section .search-input');
  }

  function initialButton() {
    return byId('initial-send-btn') || document.querySelector('#initial-search-section .search-btn');
  }

  function clearButtons() {
    return document.querySelectorAll('[data-clear-chat], #clear-chat-btn');
  }

  // ---- Screens ---------------------------------------------------------------

  function setShown(node, shown) {
    if (node) node.style.display = shown ? '' : 'none';
  }

  // Navigation bar, footer and (outside app mode) the background give way to the chat.
  function setPageChromeShown(shown) {
    setShown(document.querySelector('.navbar'), shown);
    setShown(document.querySelector('.footer'), shown);
    const keepBackground = document.documentElement.classList.contains('app-client');
    setShown(document.querySelector('.video-background'), shown || keepBackground);
    const container = document.querySelector('.container');
    if (!container) return;
    Array.from(container.children).forEach(function (child) {
      if (child.id === 'chat-container' || child.id === 'scroll-to-bottom-btn') return;
      setShown(child, shown);
    });
  }

  function switchToChatMode() {
    const initial = byId('initial-search-section');
    if (initial) initial.classList.add('hidden');
    byId('chat-container').classList.add('active');
    clearButtons().forEach(function (button) {
      button.classList.add('active');
    });
    setPageChromeShown(false);
    setTimeout(function () {
      scroll.updateMessageNavigation();
      scroll.scrollToBottom();
      // Late layout (fonts, pictures) may still grow the list; follow it only
      // while the user has not scrolled or stepped away from the end.
      setTimeout(function () {
        scroll.followNewContent();
        requestAnimationFrame(function () {
          page.isUserAtBottom = scroll.listIsAtEnd();
          scroll.updateScrollButton();
          scroll.updateMessageNavigation();
        });
      }, 300);
    }, 200);
  }

  function showInitialScreen() {
    const initial = byId('initial-search-section');
    if (initial) initial.classList.remove('hidden');
    byId('chat-container').classList.remove('active');
    clearButtons().forEach(function (button) {
      button.classList.remove('active');
    });
    const scrollButton = byId('scroll-to-bottom-btn');
    if (scrollButton) scrollButton.classList.remove('show', 'has-new-message');
    scroll.updateMessageNavigation();
  }

  // The chat title leads back to the initial screen; the conversation stays.
  function returnToInitialScreen() {
    showInitialScreen();
    if (typeof window.clearMeetingInputMode === 'function') window.clearMeetingInputMode();
    setPageChromeShown(true);
    setInitialInputEnabled(true);
    if (window.KavelApp.chatSuggestions) window.KavelApp.chatSuggestions.restartExampleAnimation();
    const input = initialInput();
    if (input) input.focus();
  }

  // ---- Inputs ------------------------------------------------------------------

  function resizeChatInput() {
    const input = byId('messageInput');
    if (!input) return;
    input.style.height = 'auto';
    input.style.height = Math.min(input.scrollHeight, CHAT_INPUT_MAX_HEIGHT_PX) + 'px';
  }

  function setInitialInputEnabled(enabled) {
    const input = /** @type {HTMLTextAreaElement | null} */ (initialInput());
    const button = /** @type {HTMLButtonElement | null} */ (initialButton());
    if (input) input.disabled = !enabled;
    if (button) button.disabled = !enabled;
  }

  function hasPendingImage() {
    return !!(window.AIProxy && window.AIProxy.state && window.AIProxy.state.pendingImage);
  }

  function clearPendingImage() {
    if (window.AIProxy) window.AIProxy.clearPendingImage();
  }

  // The text to send: what was typed, or the default image question when only an image waits.
  function resolveOutgoingQuery(input) {
    const typed = input ? String(input.value || '').trim() : '';
    if (typed) return typed;
    return hasPendingImage() ? text('defaultImageQuestion') : '';
  }

  function isPlainEnter(event) {
    return event.key === 'Enter' && !event.shiftKey && !event.isComposing && event.keyCode !== 229;
  }

  // ---- Sending -----------------------------------------------------------------

  function addQuestion(question) {
    window.addMessage(question, 'user', true, null, null);
    chat.conversationHistory.push({ role: 'user', content: question });
    window.saveHistory();
  }

  // Screen readers hear the answer once it is complete, not every piece of it.
  function announceLastAnswer() {
    const announcer = byId('chat-announcer');
    const answers = document.querySelectorAll('#chat-messages .message.assistant:not(.typing-row)');
    const last = answers[answers.length - 1];
    if (!announcer || !last) return;
    announcer.textContent = rows.renderedText(last.querySelector('.message-body') || last).trim();
  }

  async function askAndReport(question) {
    try {
      await window.callAlibabaAI(question);
    } catch (error) {
      window.removeTypingIndicator();
      rows.addErrorRow(error);
    }
    announceLastAnswer();
  }

  async function performSearch() {
    const input = /** @type {HTMLTextAreaElement | null} */ (initialInput());
    const question = resolveOutgoingQuery(input);
    if (!question) return;
    switchToChatMode();
    setInitialInputEnabled(false);
    addQuestion(question);
    input.value = '';
    window.showTypingIndicator();
    try {
      await askAndReport(question);
    } finally {
      clearPendingImage();
      setInitialInputEnabled(true);
      const chatInput = byId('messageInput');
      if (chatInput) chatInput.focus();
    }
  }

  // Editing a question and sending again drops it and everything after it.
  function cutConversationAtEditedQuestion() {
    const messageId = page.resendFromMessageId;
    page.resendFromMessageId = null;
    const list = byId('chat-messages');
    const row = Array.from(list.querySelectorAll('.message')).find(function (/** @type {HTMLElement} */ node) {
      return node.dataset.messageId === messageId;
    });
    if (!row) return;
    const questionIndex = Array.from(list.querySelectorAll('.message.user')).indexOf(row);
    for (let node = row; node; ) {
      const next = node.nextElementSibling;
      node.remove();
      node = next;
    }
    // Every question row has exactly one "user" entry, in the same order.
    let questionsSeen = -1;
    let cutAt = chat.conversationHistory.length;
    for (let i = 0; i < chat.conversationHistory.length; i += 1) {
      if (chat.conversationHistory[i].role === 'user') questionsSeen += 1;
      if (questionsSeen === questionIndex) {
        cutAt = i;
        break;
      }
    }
    chat.conversationHistory = chat.conversationHistory.slice(0, cutAt);
    window.saveHistory();
  }

  async function sendMessage() {
    const input = /** @type {HTMLTextAreaElement | null} */ (byId('messageInput'));
    const sendButton = /** @type {HTMLButtonElement | null} */ (byId('sendButton'));
    const question = resolveOutgoingQuery(input);
    if (page.meetingInputPending && window.KavelApp.chatMeeting) {
      window.KavelApp.chatMeeting.sendInMeetingMode(question);
      return;
    }
    if (!question) return;
    if (!String(input.value || '').trim()) input.value = question;
    if (input.disabled || (sendButton && sendButton.disabled)) return;
    if (page.resendFromMessageId) cutConversationAtEditedQuestion();

    models.setChatInputEnabled(false);
    addQuestion(question);
    input.value = '';
    resizeChatInput();
    window.showTypingIndicator();
    try {
      await askAndReport(question);
    } finally {
      clearPendingImage();
      models.setChatInputEnabled(true);
      input.focus();
    }
  }

  let sendTimer = null;

  // Enter and the send button go through here, so a double press sends once.
  function debouncedSendMessage() {
    clearTimeout(sendTimer);
    sendTimer = setTimeout(sendMessage, SEND_DEBOUNCE_MS);
  }

  function searchPageSubmitFromVoice(inputEl) {
    if (inputEl && inputEl === initialInput()) performSearch();
    else debouncedSendMessage();
  }

  // Escape stops a streaming answer the way a new question does: what has
  // arrived stays on screen and is not stored. An open menu or dialog takes
  // the key first.
  function bindEscape() {
    document.addEventListener('keydown', function (event) {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      const toolbars = window.KavelApp.chatToolbars;
      if (toolbars && toolbars.closeMenuOnEscape()) {
        event.preventDefault();
        return;
      }
      const meeting = window.KavelApp.chatMeeting;
      if (meeting && meeting.introShown()) return;
      const camera = byId('ai-camera-modal');
      if (camera && !camera.hidden) return;
      if (!window.KavelApp.answerControl.isRunning()) return;
      event.preventDefault();
      window.KavelApp.answerControl.stop();
    });
  }

  // A failed answer's retry button: the failed row goes and the question that
  // is still the conversation's last entry is asked again. A row whose pair of
  // answers was half stored (compare) takes its stored entry with it.
  function bindRetry() {
    document.addEventListener('kavel:retry-answer', function (/** @type {CustomEvent} */ event) {
      const row = event.detail && event.detail.row;
      if (!row || window.KavelApp.answerControl.isRunning()) return;
      const list = byId('chat-messages');
      const history = chat.conversationHistory;
      const rowIsLast = list && list.lastElementChild === row;
      if (rowIsLast && history.length && history[history.length - 1].role === 'assistant') {
        history.pop();
        window.saveHistory();
      }
      const last = history[history.length - 1];
      row.remove();
      // Nothing left to ask again (a failed regeneration put the old answer back): the notice goes.
      if (!last || last.role !== 'user') return;
      window.showTypingIndicator();
      askAndReport(last.content);
    });
  }

  // ---- Routing -------------------------------------------------------------------

  function isLoggedIn() {
    const auth = window.AuthManager;
    return !!(auth && typeof auth.isAuthenticated === 'function' && auth.isAuthenticated());
  }

  function ensureConfiguration() {
    if (window.APP_CONFIG) return;
    const runtime = window.KavelRuntime;
    const production = !!(runtime && typeof runtime.useProductionApi === 'function' && runtime.useProductionApi());
    if (production || isLoggedIn()) {
      window.APP_CONFIG = {
        apiProxy: { enabled: true, baseURL: '/api/proxy' },
        deepseek: { baseURL: 'https://api.deepseek.com/v1', endpoint: '/chat/completions', model: 'deepseek-chat' },
        alibaba: {
          baseURL: 'https://dashscope.aliyuncs.com/compatible-mode/v1',
          endpoint: '/chat/completions',
          model: 'qwen-turbo',
        },
      };
    }
    if (!window.APP_CONFIG) throw new Error(text('configMissing'));
  }

  // The whole conversation; in compare mode long answers (two per entry) are cut.
  function contextMessages() {
    const cutLongAnswers = chat.selectedModel === 'compare';
    return chat.conversationHistory.map(function (entry) {
      let content = entry.content || '';
      if (cutLongAnswers && entry.role === 'assistant') {
        const characters = Array.from(content);
        if (characters.length > COMPARE_CONTEXT_LIMIT) {
          content = characters.slice(0, COMPARE_CONTEXT_LIMIT).join('') + '\n\n' + text('truncationNote');
        }
      }
      return { role: entry.role, content: content };
    });
  }

  function selectedExpertPrompt() {
    const prompts = window.EXPERT_SYSTEM_PROMPTS;
    const expert = chat.selectedExpert && prompts && prompts[chat.selectedExpert];
    return expert && models.expertGroupLoaded() ? expert.prompt : null;
  }

  async function callAlibabaAI(userMessage) {
    ensureConfiguration();
    if (chat.currentAbortController) chat.currentAbortController.abort();
    const controller = new AbortController();
    chat.currentAbortController = controller;
    const signal = controller.signal;
    try {
      const messages = contextMessages();
      const expertPrompt = selectedExpertPrompt();
      if (expertPrompt) {
        await window.callSingleModel([{ role: 'system', content: expertPrompt }].concat(messages), window.ALIBABA_AI_CONFIG, signal);
      } else if (chat.selectedModel === 'compare') {
        await window.callDualModelCompare(messages, signal);
      } else if (chat.selectedModel === 'deepseek') {
        await window.callSingleModel(messages, window.DEEPSEEK_AI_CONFIG, signal);
      } else {
        await window.callSingleModel(messages, window.ALIBABA_AI_CONFIG, signal);
      }
    } catch (error) {
      if (!models.isCancellation(error, signal)) throw error;
    } finally {
      if (chat.currentAbortController === controller) chat.currentAbortController = null;
    }
  }

  // ---- Clearing --------------------------------------------------------------------

  function clearsWithoutAsking() {
    try {
      if (sessionStorage.getItem('kavel_app_tool') === '1') return true;
    } catch (e) {
      // no session storage: ask
    }
    return !!(window.KavelRuntime && window.KavelRuntime.isShellApp);
  }

  function performClearChat() {
    if (chat.currentAbortController) chat.currentAbortController.abort();
    window.removeTypingIndicator();
    chat.conversationHistory = [];
    page.resendFromMessageId = null;
    byId('chat-messages').textContent = '';
    localStorage.removeItem('chatHistory');
    window.saveHistory();
    clearPendingImage();
    if (typeof window.clearMeetingInputMode === 'function') window.clearMeetingInputMode();
    page.isUserAtBottom = true;
    page.isAITyping = false;
    const input = /** @type {HTMLTextAreaElement | null} */ (byId('messageInput'));
    models.setChatInputEnabled(true);
    if (input) {
      input.value = '';
      resizeChatInput();
      input.focus();
    }
    setInitialInputEnabled(true);
    const initial = /** @type {HTMLTextAreaElement | null} */ (initialInput());
    if (initial) initial.value = '';
    scroll.updateMessageNavigation();
    scroll.updateScrollButton();
  }

  function bindClearControls() {
    clearButtons().forEach(function (/** @type {HTMLElement} */ button) {
      if (button.dataset.clearBound === '1') return;
      button.dataset.clearBound = '1';
      button.addEventListener('click', function (event) {
        event.preventDefault();
        if (clearsWithoutAsking() || confirm(text('clearConfirm'))) performClearChat();
      });
    });
  }

  // ---- Page entry ----------------------------------------------------------------------

  function logConfigurationSoon() {
    setTimeout(function () {
      const config = window.APP_CONFIG;
      if (!config) {
        console.warn('警告：APP_CONFIG 未加载，可能是缓存问题。请尝试强制刷新（Cmd+Shift+R）。');
        return;
      }
      console.log('APP_CONFIG 已加载，API代理:', config.apiProxy && config.apiProxy.enabled ? '已启用' : '未启用');
    }, 100);
  }

  function bindInputs() {
    const initialInputEl = initialInput();
    const initialButtonEl = initialButton();
    const chatInput = byId('messageInput');
    const sendButton = byId('sendButton');
    if (initialButtonEl) initialButtonEl.addEventListener('click', performSearch);
    if (initialInputEl) {
      initialInputEl.addEventListener('keydown', function (event) {
        if (!isPlainEnter(event)) return;
        event.preventDefault();
        performSearch();
      });
    }
    if (sendButton) sendButton.addEventListener('click', debouncedSendMessage);
    if (chatInput) {
      chatInput.addEventListener('keydown', function (event) {
        if (!isPlainEnter(event)) return;
        event.preventDefault();
        debouncedSendMessage();
      });
      chatInput.addEventListener('input', resizeChatInput);
    }
    const title = byId('chat-header-title');
    if (title) title.addEventListener('click', returnToInitialScreen);
    document.addEventListener('keydown', function (event) {
      if (event.key !== 'Tab' || document.activeElement !== document.body || !initialButtonEl) return;
      event.preventDefault();
      initialButtonEl.focus();
    });
  }

  function enterPage() {
    logConfigurationSoon();
    window.KavelApp.restoreModelChoice();
    if (window.KavelApp.expertChoice) window.KavelApp.expertChoice.restoreExpertChoice();
    if (window.KavelApp.chatDarkMode) window.KavelApp.chatDarkMode.initDarkMode();
    showInitialScreen();
    bindInputs();
    bindEscape();
    bindRetry();
    if (window.KavelApp.chatToolbars) window.KavelApp.chatToolbars.bindToolbars();
    if (window.KavelApp.chatSuggestions) window.KavelApp.chatSuggestions.bindSuggestions(performSearch, sendMessage);
    bindClearControls();
    if (window.KavelApp.chatMeeting) window.KavelApp.chatMeeting.bindMeetingControls();
    scroll.bindScrollAids();
    setTimeout(scroll.bindScrollButton, 500);

    window.KavelApp.confirmSessionStillValid();
    const from = new URLSearchParams(location.search).get('from');
    if (from === 'home') return;
    const restored = window.loadHistory();
    if (from === 'app') return;
    const holdsQuestion = chat.conversationHistory.some(function (entry) {
      return entry.role === 'user';
    });
    if (restored && holdsQuestion) switchToChatMode();
  }

  window.KavelApp.resizeChatInput = resizeChatInput;
  window.performSearch = performSearch;
  window.sendMessage = sendMessage;
  window.debouncedSendMessage = debouncedSendMessage;
  window.searchPageSubmitFromVoice = searchPageSubmitFromVoice;
  window.switchToChatMode = switchToChatMode;
  window.resolveOutgoingQuery = resolveOutgoingQuery;
  window.callAlibabaAI = callAlibabaAI;
  window.performClearChat = performClearChat;

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', enterPage);
  else enterPage();
})();
