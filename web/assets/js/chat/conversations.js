/*
 * The conversations drawer: closed by default; lists every conversation
 * newest first (title, time, model) and starts, opens, renames and deletes
 * them. Also owns the small button bar of the chat screen that the other
 * additions (search, export, shortcuts) put their buttons into, and the
 * notice line that tells when old conversations were dropped.
 *
 * Loads after search-page.js and conversation-store.js.
 */
(function () {
  'use strict';

  const store = window.KavelApp.conversationStore;
  const say = window.KavelApp.workspaceText;
  const NOTICE_MS = 8000;
  let drawer = null;
  let noticeTimer = null;

  function element(tag, className, textContent) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (textContent !== undefined) node.textContent = textContent;
    return node;
  }

  function iconButton(className, icon, label) {
    const button = element('button', className);
    button.type = 'button';
    button.title = label;
    button.setAttribute('aria-label', label);
    const glyph = element('span', '', icon);
    glyph.setAttribute('aria-hidden', 'true');
    button.appendChild(glyph);
    return button;
  }

  // ---- the button bar ----------------------------------------------------

  function workspaceBar() {
    let bar = document.getElementById('chat-workspace-bar');
    if (bar) return bar;
    const container = document.getElementById('chat-container');
    if (!container) return null;
    bar = element('div', 'chat-workspace-bar');
    bar.id = 'chat-workspace-bar';
    // The classic layout has a header row of controls; the minimal one gets the bar in its top corner.
    const controls = container.querySelector('.chat-header-controls');
    if (controls) {
      controls.insertBefore(bar, controls.firstChild);
    } else {
      bar.classList.add('floating');
      container.insertBefore(bar, container.firstChild);
    }
    return bar;
  }

  function addToBar(button) {
    const bar = workspaceBar();
    if (bar) bar.appendChild(button);
  }

  // ---- the notice ----------------------------------------------------------

  function showNotice(message) {
    let notice = document.getElementById('chat-workspace-notice');
    if (!notice) {
      notice = element('div', 'chat-workspace-notice');
      notice.id = 'chat-workspace-notice';
      notice.setAttribute('role', 'status');
      const textNode = element('span', 'chat-workspace-notice-text');
      const close = iconButton('chat-workspace-notice-close', '×', say('close'));
      close.addEventListener('click', function () {
        notice.hidden = true;
      });
      notice.append(textNode, close);
      (document.getElementById('chat-container') || document.body).appendChild(notice);
    }
    notice.querySelector('.chat-workspace-notice-text').textContent = message;
    notice.hidden = false;
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(function () {
      notice.hidden = true;
    }, NOTICE_MS);
  }

  // ---- labels ----------------------------------------------------------------

  function modelLabel(model) {
    const value = String(model || 'compare');
    if (value.indexOf('expert:') === 0) {
      const key = value.slice('expert:'.length);
      const expert = window.EXPERT_SYSTEM_PROMPTS && window.EXPERT_SYSTEM_PROMPTS[key];
      return expert && expert.name ? expert.name : say('modelExpert');
    }
    if (value === 'qwen') return 'Qwen';
    if (value === 'deepseek') return 'DeepSeek';
    return say('modelCompare');
  }

  function timeLabel(time) {
    const lang = document.documentElement.getAttribute('lang') === 'en' ? 'en' : 'zh-CN';
    return new Date(time).toLocaleString(lang, { year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit' });
  }

  // ---- the drawer ----------------------------------------------------------

  function isOpen() {
    return !!drawer && !drawer.hidden;
  }

  function close() {
    if (!drawer) return;
    drawer.hidden = true;
    const toggle = document.getElementById('conversations-toggle');
    if (toggle) toggle.setAttribute('aria-expanded', 'false');
  }

  function focusChatInput() {
    const input = document.getElementById('messageInput');
    if (input) input.focus();
  }

  function startNewConversation() {
    store.startNew();
    if (typeof window.performClearChat === 'function') window.performClearChat();
    if (typeof window.switchToChatMode === 'function') window.switchToChatMode();
    render();
    focusChatInput();
  }

  function openConversation(id) {
    if (store.open(id) && typeof window.switchToChatMode === 'function') window.switchToChatMode();
    close();
  }

  function deleteConversation(conversation) {
    if (!confirm(say('removeConfirm', { title: conversation.title || say('untitled') }))) return;
    if (conversation.current) {
      if (typeof window.performClearChat === 'function') window.performClearChat();
    } else {
      store.remove(conversation.id);
    }
    render();
  }

  function beginRename(item, conversation) {
    const title = item.querySelector('.conversation-title');
    const input = /** @type {HTMLInputElement} */ (element('input', 'conversation-title-input'));
    input.type = 'text';
    input.maxLength = 120;
    input.value = conversation.title;
    input.setAttribute('aria-label', say('renameLabel'));
    let done = false;
    function finish(saveIt) {
      if (done) return;
      done = true;
      if (saveIt) store.rename(conversation.id, input.value);
      render();
    }
    input.addEventListener('keydown', function (event) {
      if (event.key === 'Enter') {
        event.preventDefault();
        finish(true);
      } else if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        finish(false);
      }
    });
    input.addEventListener('blur', function () {
      finish(true);
    });
    title.replaceWith(input);
    input.focus();
    input.select();
  }

  function conversationItem(conversation) {
    const item = element('li', 'conversation-item' + (conversation.current ? ' current' : ''));
    item.dataset.conversationId = conversation.id;
    const openButton = element('button', 'conversation-open');
    openButton.type = 'button';
    const title = element('span', 'conversation-title', conversation.title || say('untitled'));
    const meta = element('span', 'conversation-meta',
      timeLabel(conversation.updatedAt) + ' · ' + modelLabel(conversation.model) + (conversation.current ? ' · ' + say('current') : ''));
    openButton.append(title, meta);
    openButton.addEventListener('click', function () {
      openConversation(conversation.id);
    });
    const rename = iconButton('conversation-action conversation-rename', '✏️', say('rename'));
    rename.addEventListener('click', function () {
      beginRename(item, conversation);
    });
    const remove = iconButton('conversation-action conversation-delete', '🗑️', say('remove'));
    remove.addEventListener('click', function () {
      deleteConversation(conversation);
    });
    item.append(openButton, rename, remove);
    return item;
  }

  function render() {
    if (!drawer) return;
    const listEl = drawer.querySelector('.conversation-list');
    listEl.textContent = '';
    const conversations = store.list();
    if (conversations.length === 0) {
      listEl.appendChild(element('li', 'conversation-empty', say('noConversations')));
      return;
    }
    const items = document.createDocumentFragment();
    conversations.forEach(function (conversation) {
      items.appendChild(conversationItem(conversation));
    });
    listEl.appendChild(items);
  }

  function buildDrawer() {
    drawer = element('aside', 'conversation-drawer');
    drawer.id = 'conversation-drawer';
    drawer.hidden = true;
    drawer.setAttribute('aria-label', say('conversations'));
    const head = element('div', 'conversation-drawer-head');
    const heading = element('h2', 'conversation-drawer-title', say('conversations'));
    const newButton = element('button', 'conversation-new', '＋ ' + say('newConversation'));
    newButton.type = 'button';
    newButton.addEventListener('click', function () {
      startNewConversation();
      close();
    });
    const closeButton = iconButton('conversation-drawer-close', '×', say('close'));
    closeButton.addEventListener('click', close);
    head.append(heading, newButton, closeButton);
    const listEl = element('ul', 'conversation-list');
    drawer.append(head, listEl);
    drawer.addEventListener('keydown', function (event) {
      if (event.key === 'Escape' && !event.defaultPrevented) {
        event.preventDefault();
        close();
        const toggle = document.getElementById('conversations-toggle');
        if (toggle) toggle.focus();
      }
    });
    (document.getElementById('chat-container') || document.body).appendChild(drawer);
  }

  function toggle() {
    if (isOpen()) {
      close();
      return;
    }
    render();
    drawer.hidden = false;
    const button = document.getElementById('conversations-toggle');
    if (button) button.setAttribute('aria-expanded', 'true');
    const first = drawer.querySelector('.conversation-new');
    if (first) first.focus();
  }

  function init() {
    if (!document.getElementById('chat-container')) return;
    buildDrawer();
    const button = iconButton('chat-tool-btn workspace-btn conversations-toggle', '☰', say('conversations'));
    button.id = 'conversations-toggle';
    button.setAttribute('aria-expanded', 'false');
    button.setAttribute('aria-controls', 'conversation-drawer');
    button.addEventListener('click', toggle);
    addToBar(button);
    store.onChange(function (event) {
      if (event.type === 'dropped') showNotice(say('droppedNotice', { limit: event.limit, count: event.count }));
      else if (event.type === 'full') showNotice(say('storageFull'));
      else if (event.type === 'changed' && isOpen()) render();
    });
  }

  window.KavelApp.workspaceBar = { add: addToBar, showNotice: showNotice };
  window.KavelApp.conversations = {
    startNew: startNewConversation,
    open: openConversation,
    toggle: toggle,
    close: close,
    isOpen: isOpen,
    modelLabel: modelLabel,
  };

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', init);
  else init();
})();
