/*
 * The chat's state (KavelApp.chat), its window accessors, and the conversation
 * kept in local storage under `chatHistory`.
 *
 * The stored conversation belongs to the account that wrote it (`chatHistoryOwner`):
 * it is wiped when the session ends and never shown to another account.
 * Loads after the session client (AuthManager) where the page has it.
 */
(function () {
  'use strict';

  const HISTORY_KEY = 'chatHistory';
  const OWNER_KEY = 'chatHistoryOwner';
  const MODEL_KEY = 'selectedModel';

  // Old builds stored their welcome text as the first answer; such an entry is dropped.
  const WELCOME_PHRASE_PAIRS = [
    ['您好！我是Kavel Tech', '关于Kavel Tech'],
    ['Hello! I am Kavel Tech', 'About Kavel Tech'],
    ['您好！我是 Quorvex', '关于 Quorvex'],
    ['Hello! I am Quorvex', 'About Quorvex'],
  ];

  window.KavelApp = window.KavelApp || {};
  const chat = /** @type {ChatState} */ ({
    conversationHistory: [],
    selectedModel: 'compare',
    isCompareMode: true,
    selectedExpert: null,
  });

  // The running answer's controller (null when none runs); the stop control
  // follows it through onRunningChange.
  let runningController = null;
  const runningListeners = [];
  Object.defineProperty(chat, 'currentAbortController', {
    enumerable: true,
    get: function () {
      return runningController;
    },
    set: function (controller) {
      if (controller === runningController) return;
      runningController = controller || null;
      runningListeners.forEach(function (listener) {
        listener(runningController);
      });
    },
  });
  chat.onRunningChange = function (listener) {
    runningListeners.push(listener);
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

  // The signed-in account as a stable key, or null when nobody is signed in.
  function currentAccount() {
    const auth = window.AuthManager;
    const user = auth && auth.user;
    if (!user || typeof user !== 'object') return null;
    const key = user.id !== undefined && user.id !== null ? 'id:' + user.id : user.email ? 'email:' + user.email : null;
    return key;
  }

  function saveHistory() {
    try {
      localStorage.setItem(HISTORY_KEY, JSON.stringify(chat.conversationHistory));
      const owner = currentAccount();
      if (owner) localStorage.setItem(OWNER_KEY, owner);
      else localStorage.removeItem(OWNER_KEY);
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

  function forgetStoredHistory() {
    try {
      localStorage.removeItem(HISTORY_KEY);
      localStorage.removeItem(OWNER_KEY);
    } catch (e) {
      // nothing stored to forget
    }
  }

  // A conversation written by another account (or by a signed-in one while
  // nobody is signed in now) is not this visitor's. One from before owners
  // were recorded is taken over by whoever is signed in.
  function storedForSomeoneElse() {
    const owner = localStorage.getItem(OWNER_KEY);
    if (owner === null) return false;
    return owner !== currentAccount();
  }

  function readStoredHistory() {
    if (storedForSomeoneElse()) {
      forgetStoredHistory();
      return null;
    }
    const stored = localStorage.getItem(HISTORY_KEY);
    if (stored === null) return null;
    const entries = JSON.parse(stored);
    if (!Array.isArray(entries)) throw new Error('chatHistory is not a list');
    return entries
      .filter(function (entry) {
        // Only the two roles the chat writes: any other (a "system" entry
        // among them) would be sent to the service as it is, and refused
        // or obeyed.
        return entry && typeof entry === 'object' && (entry.role === 'user' || entry.role === 'assistant');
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

    // Rows are built off the page and added at once: no layout per row.
    const list = document.getElementById('chat-messages');
    if (list) {
      const rows = document.createDocumentFragment();
      entries.forEach(function (entry) {
        rows.appendChild(window.KavelApp.chatRows.buildMessageRow(entry.content, entry.role === 'user' ? 'user' : 'assistant', null, null));
      });
      list.textContent = '';
      list.appendChild(rows);
    }
    setTimeout(function () {
      const scroll = window.KavelApp.chatScroll;
      scroll.scrollToBottom();
      scroll.updateMessageNavigation();
      scroll.updateScrollButton();
    }, 100);
    return true;
  }

  // The session ended (log-out, or a session the service refused): the
  // conversation goes with it, from storage and from the screen.
  function endConversationWithSession() {
    forgetStoredHistory();
    if (chat.currentAbortController) chat.currentAbortController.abort();
    chat.conversationHistory = [];
    const list = document.getElementById('chat-messages');
    if (list) list.textContent = '';
  }

  // The access gate asks the account service only about membership; a session
  // the service refuses outright has ended, and its conversation with it.
  function confirmSessionStillValid() {
    const auth = window.AuthManager;
    const token = auth && typeof auth.getToken === 'function' ? auth.getToken() : null;
    if (!token) return;
    const base = String(auth.apiBaseUrl || '').replace(/\/$/, '');
    fetch(base + '/me?_=' + Date.now(), { headers: { Authorization: 'Bearer ' + token }, cache: 'no-store' })
      .then(function (response) {
        if (response.status !== 401 && response.status !== 403) return;
        if (auth.getToken() !== token) return; // another session began meanwhile
        auth.clearAuth();
        if (typeof auth.updateUI === 'function') auth.updateUI();
        else endConversationWithSession();
      })
      .catch(function () {
        // Without an answer the session stands: the service judges every request anyway.
      });
  }

  document.addEventListener('authStateChanged', function (/** @type {CustomEvent} */ event) {
    if (event.detail && event.detail.isAuthenticated === false) endConversationWithSession();
  });
  document.addEventListener('authChange', function (/** @type {CustomEvent} */ event) {
    if (event.detail && event.detail.action === 'logout') endConversationWithSession();
  });
  // Another tab of the same browser logged out.
  window.addEventListener('storage', function (event) {
    if (event.key === 'kavel_auth_token' && event.newValue === null) endConversationWithSession();
  });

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
  window.KavelApp.endConversationWithSession = endConversationWithSession;
  window.KavelApp.confirmSessionStillValid = confirmSessionStillValid;
  window.KavelApp.restoreModelChoice = restoreModelChoice;
})();
