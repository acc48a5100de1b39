/*
 * Exporting the open conversation: as Markdown (a heading per question and
 * answer) or as JSON (the same {role, content} records chatHistory holds),
 * downloaded under the title and the local date. The download is an ordinary
 * blob: link, which the desktop window saves into the download folder.
 *
 * Loads after conversations.js.
 */
(function () {
  'use strict';

  const store = window.KavelApp.conversationStore;
  const say = window.KavelApp.workspaceText;
  const NAME_LENGTH = 60;
  const REVOKE_AFTER_MS = 40000;

  function localDate(time) {
    const date = new Date(time);
    const two = function (n) { return String(n).padStart(2, '0'); };
    return date.getFullYear() + '-' + two(date.getMonth() + 1) + '-' + two(date.getDate());
  }

  // A plain file name: no path separators, reserved or control characters.
  function fileName(title, time, extension) {
    const cleaned = String(title || '')
      // eslint-disable-next-line no-control-regex -- control characters are what it removes
      .replace(/[\u0000-\u001f\u007f/\\:*?"<>|]+/g, ' ')
      .replace(/\s+/g, ' ')
      .replace(/^[\s.]+|[\s.]+$/g, '');
    const base = Array.from(cleaned || say('untitled')).slice(0, NAME_LENGTH).join('').trim();
    return base + ' ' + localDate(time) + '.' + extension;
  }

  function asMarkdown(conversation, time) {
    const parts = ['# ' + (conversation.title || say('untitled')), '',
      '*' + localDate(time) + ' · ' + window.KavelApp.conversations.modelLabel(conversation.model) + '*', ''];
    conversation.messages.forEach(function (entry) {
      parts.push('## ' + say(entry.role === 'user' ? 'roleUser' : 'roleAssistant'), '', entry.content, '');
    });
    return parts.join('\n');
  }

  function asJson(conversation) {
    return JSON.stringify(conversation.messages.map(function (entry) {
      return { role: entry.role, content: entry.content };
    }), null, 2) + '\n';
  }

  function download(name, type, body) {
    const url = URL.createObjectURL(new Blob([body], { type: type }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.hidden = true;
    document.body.appendChild(link);
    link.click();
    link.remove();
    // The browser (or the desktop window) reads the blob asynchronously: the address stays a while.
    setTimeout(function () {
      URL.revokeObjectURL(url);
    }, REVOKE_AFTER_MS);
  }

  function exportCurrent(format) {
    const conversation = store.currentConversation();
    if (conversation.messages.length === 0) {
      window.KavelApp.workspaceBar.showNotice(say('exportEmpty'));
      return null;
    }
    const time = Date.now();
    const name = fileName(conversation.title, time, format === 'json' ? 'json' : 'md');
    if (format === 'json') download(name, 'application/json', asJson(conversation));
    else download(name, 'text/markdown;charset=utf-8', asMarkdown(conversation, time));
    return name;
  }

  function menuItem(label, format, menu) {
    const item = document.createElement('button');
    item.type = 'button';
    item.className = 'toolbar-option export-option';
    item.setAttribute('role', 'menuitem');
    item.dataset.exportFormat = format;
    item.textContent = label;
    item.addEventListener('click', function () {
      menu.hidden = true;
      exportCurrent(format);
    });
    return item;
  }

  function init() {
    if (!document.getElementById('chat-container')) return;
    const wrapper = document.createElement('div');
    wrapper.className = 'export-wrapper';
    const button = document.createElement('button');
    button.type = 'button';
    button.id = 'export-toggle';
    button.className = 'chat-tool-btn workspace-btn export-toggle';
    button.title = say('exportMenu');
    button.setAttribute('aria-label', say('exportMenu'));
    button.setAttribute('aria-haspopup', 'true');
    button.innerHTML = '<span aria-hidden="true">⤓</span>';
    const menu = document.createElement('div');
    menu.id = 'export-menu';
    menu.className = 'export-menu';
    menu.setAttribute('role', 'menu');
    menu.hidden = true;
    menu.append(menuItem(say('exportMarkdown'), 'markdown', menu), menuItem(say('exportJson'), 'json', menu));
    button.addEventListener('click', function (event) {
      event.stopPropagation();
      menu.hidden = !menu.hidden;
    });
    document.addEventListener('click', function (event) {
      if (!wrapper.contains(/** @type {Node} */ (event.target))) menu.hidden = true;
    });
    wrapper.append(button, menu);
    window.KavelApp.workspaceBar.add(wrapper);
  }

  window.KavelApp.chatExport = { exportCurrent: exportCurrent, fileName: fileName, asMarkdown: asMarkdown, asJson: asJson };

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', init);
  else init();
})();
