/*
 * Search in the chat (Ctrl+F / Cmd+F, or the 🔍 button): finds a text in the
 * open conversation, highlights every hit and steps through them (Enter,
 * Shift+Enter, the arrows), and lists the saved conversations that hold it;
 * choosing one opens it and goes on searching there.
 *
 * Matching ignores case. An answer still streaming is left alone (its
 * renderer owns those nodes until it is complete).
 *
 * Loads after conversations.js.
 */
(function () {
  'use strict';

  const store = window.KavelApp.conversationStore;
  const say = window.KavelApp.workspaceText;
  const MAX_SAVED_RESULTS = 50;
  const SNIPPET_CONTEXT = 30;
  let bar = null;
  let hits = [];
  let current = -1;
  let lastRun = ''; // the text the hits on screen are for

  function element(tag, className, textContent) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (textContent !== undefined) node.textContent = textContent;
    return node;
  }

  function input() {
    return /** @type {HTMLInputElement} */ (bar.querySelector('.chat-search-input'));
  }

  // ---- highlighting in the open conversation ----------------------------------

  function clearHighlights() {
    document.querySelectorAll('#chat-messages mark.chat-search-hit').forEach(function (mark) {
      const parent = mark.parentNode;
      parent.replaceChild(document.createTextNode(mark.textContent), mark);
      parent.normalize();
    });
    hits = [];
    current = -1;
  }

  function searchableContents() {
    const streaming = !!window.KavelApp.chat.currentAbortController;
    const contents = Array.from(document.querySelectorAll('#chat-messages .message:not(.typing-row)'));
    if (streaming && contents.length) contents.pop();
    return contents.reduce(function (found, row) {
      return found.concat(Array.from(row.querySelectorAll('.message-content, .model-card-content, .expert-thinking-content')));
    }, []);
  }

  // Wraps every hit of `needle` (lower case) in the text nodes under `root`.
  function highlightIn(root, needle) {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT, {
      acceptNode: function (node) {
        const parent = node.parentElement;
        if (parent && parent.closest('.katex-mathml, button')) return NodeFilter.FILTER_REJECT;
        return NodeFilter.FILTER_ACCEPT;
      },
    });
    const nodes = [];
    while (walker.nextNode()) nodes.push(walker.currentNode);
    nodes.forEach(function (node) {
      const value = node.nodeValue;
      const lower = value.toLowerCase();
      let at = lower.indexOf(needle);
      if (at === -1) return;
      const pieces = document.createDocumentFragment();
      let from = 0;
      while (at !== -1) {
        if (at > from) pieces.appendChild(document.createTextNode(value.slice(from, at)));
        const mark = element('mark', 'chat-search-hit', value.slice(at, at + needle.length));
        pieces.appendChild(mark);
        hits.push(mark);
        from = at + needle.length;
        at = lower.indexOf(needle, from);
      }
      if (from < value.length) pieces.appendChild(document.createTextNode(value.slice(from)));
      node.parentNode.replaceChild(pieces, node);
    });
  }

  function showCount() {
    const count = bar.querySelector('.chat-search-count');
    if (!input().value.trim()) count.textContent = '';
    else if (hits.length === 0) count.textContent = say('searchNoHits');
    else count.textContent = say('searchCount', { index: current + 1, count: hits.length });
  }

  function select(index) {
    if (hits.length === 0) {
      showCount();
      return;
    }
    if (current >= 0 && hits[current]) hits[current].classList.remove('current');
    current = (index + hits.length) % hits.length;
    const hit = hits[current];
    hit.classList.add('current');
    hit.scrollIntoView({ block: 'center' });
    showCount();
  }

  // ---- the saved conversations -------------------------------------------------

  function snippet(content, at, length) {
    const start = Math.max(0, at - SNIPPET_CONTEXT);
    const end = Math.min(content.length, at + length + SNIPPET_CONTEXT);
    return (start > 0 ? '…' : '') + content.slice(start, end).replace(/\s+/g, ' ') + (end < content.length ? '…' : '');
  }

  // The saved conversations (not the open one) that hold `needle`, newest first, with their first hit.
  function findInSaved(needle) {
    const found = [];
    const conversations = store.list();
    for (let c = 0; c < conversations.length && found.length < MAX_SAVED_RESULTS; c += 1) {
      const conversation = conversations[c];
      if (conversation.current) continue;
      let count = 0;
      let first = null;
      const titleHit = (conversation.title || '').toLowerCase().indexOf(needle) !== -1;
      conversation.messages.forEach(function (entry) {
        const lower = entry.content.toLowerCase();
        let at = lower.indexOf(needle);
        if (at !== -1 && first === null) first = snippet(entry.content, at, needle.length);
        while (at !== -1) {
          count += 1;
          at = lower.indexOf(needle, at + needle.length);
        }
      });
      if (count > 0 || titleHit) found.push({ id: conversation.id, title: conversation.title, count: count, snippet: first || '' });
    }
    return found;
  }

  function showSaved(found) {
    const holder = bar.querySelector('.chat-search-saved');
    holder.textContent = '';
    holder.hidden = found.length === 0;
    if (found.length === 0) return;
    holder.appendChild(element('div', 'chat-search-saved-head', say('searchSaved')));
    found.forEach(function (result) {
      const item = element('button', 'chat-search-saved-item');
      item.type = 'button';
      item.dataset.conversationId = result.id;
      item.append(element('span', 'chat-search-saved-title', (result.title || say('untitled')) + ' (' + result.count + ')'),
        element('span', 'chat-search-saved-snippet', result.snippet));
      item.addEventListener('click', function () {
        window.KavelApp.conversations.open(result.id);
        run();
      });
      holder.appendChild(item);
    });
  }

  // ---- the bar -------------------------------------------------------------

  function run() {
    clearHighlights();
    const needle = input().value.trim().toLowerCase();
    lastRun = needle;
    if (!needle) {
      showCount();
      showSaved([]);
      return { hits: 0, saved: [] };
    }
    searchableContents().forEach(function (content) {
      highlightIn(content, needle);
    });
    const saved = findInSaved(needle);
    showSaved(saved);
    if (hits.length > 0) select(0);
    else showCount();
    return { hits: hits.length, saved: saved };
  }

  function isOpen() {
    return !!bar && !bar.hidden;
  }

  function open() {
    bar.hidden = false;
    const field = input();
    field.focus();
    field.select();
    if (field.value.trim()) run();
  }

  function close() {
    if (!bar) return;
    bar.hidden = true;
    clearHighlights();
    lastRun = '';
    const chatInput = document.getElementById('messageInput');
    if (chatInput) chatInput.focus();
  }

  function iconButton(className, icon, label) {
    const node = element('button', className, icon);
    node.type = 'button';
    node.title = label;
    node.setAttribute('aria-label', label);
    return node;
  }

  function buildBar() {
    bar = element('div', 'chat-search-bar');
    bar.id = 'chat-search-bar';
    bar.setAttribute('role', 'search');
    bar.hidden = true;
    const row = element('div', 'chat-search-row');
    const field = /** @type {HTMLInputElement} */ (element('input', 'chat-search-input'));
    field.type = 'search';
    field.placeholder = say('searchPlaceholder');
    field.setAttribute('aria-label', say('searchLabel'));
    let typingTimer = null;
    field.addEventListener('input', function () {
      clearTimeout(typingTimer);
      typingTimer = setTimeout(run, 150);
    });
    field.addEventListener('keydown', function (event) {
      if (event.key === 'Enter') {
        event.preventDefault();
        clearTimeout(typingTimer);
        if (input().value.trim().toLowerCase() !== lastRun) {
          run();
        } else {
          select(current + (event.shiftKey ? -1 : 1));
        }
      } else if (event.key === 'Escape') {
        event.preventDefault();
        close();
      }
    });
    const count = element('span', 'chat-search-count');
    count.setAttribute('aria-live', 'polite');
    const previous = iconButton('chat-search-step chat-search-previous', '↑', say('searchPrevious'));
    previous.addEventListener('click', function () { select(current - 1); });
    const next = iconButton('chat-search-step chat-search-next', '↓', say('searchNext'));
    next.addEventListener('click', function () { select(current + 1); });
    const closeButton = iconButton('chat-search-close', '×', say('close'));
    closeButton.addEventListener('click', close);
    row.append(field, count, previous, next, closeButton);
    const saved = element('div', 'chat-search-saved');
    saved.hidden = true;
    bar.append(row, saved);
    document.getElementById('chat-container').appendChild(bar);
  }

  function init() {
    if (!document.getElementById('chat-container')) return;
    buildBar();
    const button = iconButton('chat-tool-btn workspace-btn chat-search-toggle', '🔍', say('search'));
    button.id = 'chat-search-toggle';
    button.addEventListener('click', function () {
      if (isOpen()) close();
      else open();
    });
    window.KavelApp.workspaceBar.add(button);
  }

  window.KavelApp.chatSearch = { open: open, close: close, isOpen: isOpen, run: run, findInSaved: findInSaved };

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', init);
  else init();
})();
