/*
 * The chat's state (KavelApp.chat), its window accessors, and the conversation
 * kept in local storage under `chatHistory`.
 */
(function () {
  'use strict';

  const HISTORY_KEY = 'chatHistory';
  const MODEL_KEY = 'selectedModel';

  // Old builds stored their welcome text as the first answer; such an entry is dropped.
  const WELCOME_PHRASE_PAIRS = [
    ['您好！我是Kavel Tech', '关于Kavel Tech'],
    ['Hello! I am Kavel Tech', 'About Kavel Tech'],
    ['您好！我是 Quorvex', '关于 Quorvex'],
    ['Hello! I am Quorvex', 'About Quorvex'],
  ];

  window.KavelApp = window.KavelApp || {};
  const chat = {
    conversationHistory: [],
    selectedModel: 'compare',
    isCompareMode: true,
    currentAbortController: null,
    selectedExpert: null,
  };
  window.KavelApp.chat = chat;

  // What only the page's own scripts share.
  window.KavelApp.chatPage = {
    isUserAtBottom: true,
    isAITyping: false,
    resendFromMessageId: null,
  };

  function accessor(name, setter) {
    Object.defineProperty(window, name, {
      configurable: true,
      get: function () {
        return chat[name];
      },
      set: setter || function (value) {
        chat[name] = value;
      },
    });
  }

  accessor('conversationHistory');
  accessor('isCompareMode');
  accessor('currentAbortController');
  accessor('selectedModel', function (value) {
    chat.selectedModel = value;
    chat.isCompareMode = value === 'compare';
  });

  function saveHistory() {
    try {
      localStorage.setItem(HISTORY_KEY, JSON.stringify(chat.conversationHistory));
    } catch (error) {
      console.warn('无法保存历史记录:', error);
    }
  }

  function isStoredWelcome(entry) {
    if (!entry || entry.role !== 'assistant' || typeof entry.content !== 'string') return false;
    return WELCOME_PHRASE_PAIRS.some(function (pair) {
      return entry.content.indexOf(pair[0]) !== -1 && entry.content.indexOf(pair[1]) !== -1;
    });
  }

  function readStoredHistory() {
    const stored = localStorage.getItem(HISTORY_KEY);
    if (stored === null) return null;
    const entries = JSON.parse(stored);
    if (!Array.isArray(entries)) throw new Error('chatHistory is not a list');
    return entries
      .filter(function (entry) {
        return entry && typeof entry === 'object';
      })
      .map(function (entry) {
        return { role: entry.role, content: typeof entry.content === 'string' ? entry.content : '' };
      });
  }

  // Restores the stored conversation into the message list; true when something was restored.
  function loadHistory() {
    let entries;
    try {
      entries = readStoredHistory();
    } catch (error) {
      console.warn('无法加载历史记录:', error);
      return false;
    }
    if (!entries) return false;

    if (entries.length > 0 && isStoredWelcome(entries[0])) {
      entries = entries.slice(1);
      if (entries.length === 0) {
        localStorage.removeItem(HISTORY_KEY);
        chat.conversationHistory = [];
        return false;
      }
      chat.conversationHistory = entries;
      saveHistory();
    }
    chat.conversationHistory = entries;
    if (entries.length === 0) return false;

    const list = document.getElementById('chat-messages');
    if (list) list.textContent = '';
    entries.forEach(function (entry) {
      window.addMessage(entry.content, entry.role === 'user' ? 'user' : 'assistant', false, null, null);
    });
    setTimeout(function () {
      window.KavelApp.chatScroll.scrollToBottom();
    }, 100);
    return true;
  }

  // The model choice of the toolbars; a value other than the three keys is kept as it is.
  function restoreModelChoice() {
    let stored = null;
    try {
      stored = localStorage.getItem(MODEL_KEY);
    } catch (e) {
      stored = null;
    }
    window.selectedModel = stored || 'compare';
  }

  window.saveHistory = saveHistory;
  window.loadHistory = loadHistory;
  window.KavelApp.restoreModelChoice = restoreModelChoice;
})();
