/*
 * The saved conversations beside the current one. The current conversation
 * stays what it always was, `chatHistory`; this store keeps its title, time
 * and model, and the other conversations whole, under one versioned key:
 *
 *   quorvex_chat_conversations = {version: 1, owner, current: meta, saved: [conversation]}
 *   meta         = {id, title, titleEdited, createdAt, updatedAt, model, ask, variants, variantIndex}
 *   conversation = meta + {messages: [{role, content}]}   (messages as chatHistory holds them)
 *
 * At most MAX_SAVED_CONVERSATIONS are kept: past that (or when storage is full)
 * the oldest are dropped and the page is told how many. Everything goes when
 * the session ends, as chatHistory does.
 *
 * Loads after chat-state.js.
 */
(function () {
  'use strict';

  const STORE_KEY = 'quorvex_chat_conversations';
  const VERSION = 1;
  const MAX_SAVED_CONVERSATIONS = 200;
  const TITLE_LENGTH = 60;

  const chat = window.KavelApp.chat;
  let record = null; // the parsed store, kept between calls
  const listeners = [];
  // Opening a conversation writes chatHistory without making that conversation newer.
  let suppressTouch = false;

  function now() {
    return Date.now();
  }

  function newId() {
    return 'conv-' + now().toString(36) + '-' + Math.random().toString(36).slice(2, 8);
  }

  function currentAccount() {
    const user = window.AuthManager && window.AuthManager.user;
    if (!user || typeof user !== 'object') return null;
    if (user.id !== undefined && user.id !== null) return 'id:' + user.id;
    return user.email ? 'email:' + user.email : null;
  }

  function modelInUse() {
    return chat.selectedExpert ? 'expert:' + chat.selectedExpert : chat.selectedModel || 'compare';
  }

  function freshMeta() {
    const time = now();
    return { id: newId(), title: '', titleEdited: false, createdAt: time, updatedAt: time, model: modelInUse(), ask: null, variants: null };
  }

  function isMessage(entry) {
    return entry && typeof entry === 'object' && typeof entry.role === 'string' && typeof entry.content === 'string';
  }

  function validConversation(item) {
    return item && typeof item === 'object' && typeof item.id === 'string' && Array.isArray(item.messages);
  }

  function emptyRecord() {
    return { version: VERSION, owner: currentAccount(), current: freshMeta(), saved: [] };
  }

  // A store of another version, another account or unreadable is not used.
  function read() {
    if (record) return record;
    let parsed = null;
    try {
      parsed = JSON.parse(localStorage.getItem(STORE_KEY) || 'null');
    } catch (error) {
      console.warn('无法读取对话列表:', error);
    }
    if (!parsed || parsed.version !== VERSION || parsed.owner !== currentAccount()) {
      record = emptyRecord();
      return record;
    }
    record = {
      version: VERSION,
      owner: parsed.owner,
      current: parsed.current && typeof parsed.current.id === 'string' ? parsed.current : freshMeta(),
      saved: (Array.isArray(parsed.saved) ? parsed.saved : []).filter(validConversation).map(function (item) {
        item.messages = item.messages.filter(isMessage);
        return item;
      }),
    };
    return record;
  }

  function notify(event) {
    listeners.forEach(function (listener) {
      listener(event);
    });
  }

  function byNewest(a, b) {
    return b.updatedAt - a.updatedAt;
  }

  // Writes the store; drops the oldest past the limit or until it fits, and says so.
  function write() {
    const store = read();
    store.owner = currentAccount();
    store.saved.sort(byNewest);
    let dropped = 0;
    if (store.saved.length > MAX_SAVED_CONVERSATIONS) {
      dropped = store.saved.length - MAX_SAVED_CONVERSATIONS;
      store.saved.length = MAX_SAVED_CONVERSATIONS;
    }
    let full = false;
    for (;;) {
      try {
        localStorage.setItem(STORE_KEY, JSON.stringify(store));
        break;
      } catch (error) {
        if (store.saved.length === 0) {
          full = true;
          console.warn('无法保存对话列表:', error);
          break;
        }
        store.saved.pop();
        dropped += 1;
      }
    }
    if (dropped > 0) notify({ type: 'dropped', count: dropped, limit: MAX_SAVED_CONVERSATIONS });
    if (full) notify({ type: 'full' });
    notify({ type: 'changed' });
  }

  function firstQuestion(messages) {
    const question = messages.find(function (entry) {
      return entry.role === 'user' && entry.content.trim() !== '';
    });
    if (!question) return '';
    const line = question.content.trim().split('\n')[0].trim();
    return Array.from(line).slice(0, TITLE_LENGTH).join('');
  }

  function titleOf(meta, messages) {
    return meta.titleEdited && meta.title ? meta.title : firstQuestion(messages);
  }

  function currentMessages() {
    return chat.conversationHistory.filter(isMessage);
  }

  // The current conversation as a saved one would look.
  function currentConversation() {
    const meta = read().current;
    const messages = currentMessages();
    return Object.assign({}, meta, { title: titleOf(meta, messages), messages: messages, current: true });
  }

  // Every conversation that holds something, newest first; the current one is marked.
  function list() {
    const store = read();
    const all = store.saved.map(function (item) {
      return Object.assign({}, item, { title: titleOf(item, item.messages), current: false });
    });
    if (currentMessages().length > 0) all.push(currentConversation());
    return all.sort(byNewest);
  }

  // chatHistory was written: the current conversation's time, model and title follow it.
  // A cleared chat starts the next conversation afresh.
  function touchCurrent() {
    const store = read();
    if (currentMessages().length === 0) {
      store.current = freshMeta();
      write();
      return;
    }
    const meta = store.current;
    meta.updatedAt = now();
    meta.model = modelInUse();
    if (!meta.titleEdited) meta.title = firstQuestion(currentMessages());
    write();
  }

  // Puts the current conversation (when it holds anything) among the saved ones.
  function shelveCurrent() {
    const store = read();
    const messages = currentMessages();
    if (messages.length === 0) return;
    const meta = store.current;
    store.saved.push(Object.assign({}, meta, { title: titleOf(meta, messages), messages: messages.slice() }));
  }

  // The page shows `messages` as the conversation now: chatHistory and the list are rebuilt.
  function showAsCurrent(messages) {
    chat.conversationHistory = messages.slice();
    window.saveHistory();
    window.loadHistory();
  }

  function startNew() {
    shelveCurrent();
    read().current = freshMeta();
    write();
  }

  function open(id) {
    const store = read();
    if (store.current.id === id) return true;
    const index = store.saved.findIndex(function (item) { return item.id === id; });
    if (index === -1) return false;
    const target = store.saved.splice(index, 1)[0];
    shelveCurrent();
    const messages = target.messages;
    delete target.messages;
    store.current = target;
    write();
    suppressTouch = true;
    try {
      showAsCurrent(messages);
    } finally {
      suppressTouch = false;
    }
    return true;
  }

  function rename(id, title) {
    const store = read();
    const clean = String(title || '').replace(/\s+/g, ' ').trim();
    const target = store.current.id === id ? store.current : store.saved.find(function (item) { return item.id === id; });
    if (!target) return false;
    target.title = clean;
    target.titleEdited = clean !== '';
    write();
    return true;
  }

  // Removes a saved conversation; the current one is removed by clearing the chat.
  function remove(id) {
    const store = read();
    const index = store.saved.findIndex(function (item) { return item.id === id; });
    if (index === -1) return false;
    store.saved.splice(index, 1);
    write();
    return true;
  }

  function currentMeta() {
    return read().current;
  }

  // Saves what the current conversation carries besides chatHistory (regenerate's answers, the last ask).
  function updateCurrentMeta(changes) {
    Object.assign(read().current, changes);
    write();
  }

  function forgetAll() {
    record = null;
    try {
      localStorage.removeItem(STORE_KEY);
    } catch (e) {
      // nothing stored
    }
    notify({ type: 'changed' });
  }

  // Every chatHistory write updates the current conversation's entry.
  const saveHistory = window.saveHistory;
  window.saveHistory = function () {
    saveHistory();
    if (!suppressTouch) touchCurrent();
  };

  document.addEventListener('authStateChanged', function (/** @type {CustomEvent} */ event) {
    if (event.detail && event.detail.isAuthenticated === false) forgetAll();
  });
  document.addEventListener('authChange', function (/** @type {CustomEvent} */ event) {
    if (event.detail && event.detail.action === 'logout') forgetAll();
  });
  window.addEventListener('storage', function (event) {
    if (event.key === 'kavel_auth_token' && event.newValue === null) forgetAll();
    else if (event.key === STORE_KEY) record = null; // another tab wrote it
  });

  window.KavelApp.conversationStore = {
    MAX_SAVED_CONVERSATIONS: MAX_SAVED_CONVERSATIONS,
    list: list,
    startNew: startNew,
    open: open,
    rename: rename,
    remove: remove,
    currentConversation: currentConversation,
    currentMeta: currentMeta,
    updateCurrentMeta: updateCurrentMeta,
    onChange: function (listener) {
      listeners.push(listener);
    },
  };
})();
