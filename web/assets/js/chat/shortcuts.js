/*
 * The chat's keyboard shortcuts and the dialog that lists them (the ⌨ button):
 * Ctrl+Shift+O starts a new conversation, ↑ in the empty chat input edits the
 * last question, Ctrl+F / Cmd+F searches the conversations while the chat
 * screen is shown. Enter, Shift+Enter and Esc belong to the input and the
 * send cycle; the dialog lists them too.
 *
 * Loads after conversations.js and chat-search.js.
 */
(function () {
  'use strict';

  const say = window.KavelApp.workspaceText;
  const mac = /Mac|iPhone|iPad/.test(navigator.platform || '');
  const SHORTCUTS = [
    ['Enter', 'shortcutSend'],
    ['Shift + Enter', 'shortcutNewLine'],
    ['Esc', 'shortcutStop'],
    [mac ? '⌘ + F' : 'Ctrl + F', 'shortcutSearch'],
    ['Ctrl + Shift + O', 'shortcutNew'],
    ['↑', 'shortcutEditLast'],
  ];

  function chatScreenShown() {
    const container = document.getElementById('chat-container');
    return !!container && container.classList.contains('active');
  }

  function editLastQuestion() {
    const questions = document.querySelectorAll('#chat-messages .message.user .message-action-edit');
    const last = /** @type {HTMLButtonElement | undefined} */ (questions[questions.length - 1]);
    if (!last) return false;
    last.click();
    return true;
  }

  function onKeydown(event) {
    if (event.defaultPrevented || event.isComposing) return;
    const primary = mac ? event.metaKey : event.ctrlKey;
    if (event.ctrlKey && event.shiftKey && !event.altKey && event.code === 'KeyO') {
      event.preventDefault();
      window.KavelApp.conversations.startNew();
      return;
    }
    if (primary && !event.shiftKey && !event.altKey && (event.key === 'f' || event.key === 'F') && chatScreenShown()) {
      event.preventDefault();
      window.KavelApp.chatSearch.open();
      return;
    }
    const target = /** @type {HTMLTextAreaElement} */ (event.target);
    if (event.key === 'ArrowUp' && !event.shiftKey && !event.ctrlKey && !event.metaKey && !event.altKey &&
      target && target.id === 'messageInput' && target.value === '') {
      if (editLastQuestion()) event.preventDefault();
    }
  }

  function buildDialog() {
    const dialog = document.createElement('dialog');
    dialog.id = 'chat-shortcuts-dialog';
    dialog.className = 'chat-shortcuts-dialog';
    dialog.setAttribute('aria-labelledby', 'chat-shortcuts-title');
    const heading = document.createElement('h2');
    heading.id = 'chat-shortcuts-title';
    heading.textContent = say('help');
    const table = document.createElement('dl');
    table.className = 'chat-shortcuts-list';
    SHORTCUTS.forEach(function (shortcut) {
      const key = document.createElement('dt');
      const kbd = document.createElement('kbd');
      kbd.textContent = shortcut[0];
      key.appendChild(kbd);
      const what = document.createElement('dd');
      what.textContent = say(shortcut[1]);
      table.append(key, what);
    });
    const close = document.createElement('button');
    close.type = 'button';
    close.className = 'chat-shortcuts-close';
    close.textContent = say('close');
    close.addEventListener('click', function () {
      dialog.close();
    });
    // Esc closes the dialog only: it must not also stop an answer streaming behind it.
    dialog.addEventListener('keydown', function (event) {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      dialog.close();
    });
    dialog.append(heading, table, close);
    document.body.appendChild(dialog);
    return dialog;
  }

  function init() {
    document.addEventListener('keydown', onKeydown);
    if (!document.getElementById('chat-container')) return;
    const dialog = buildDialog();
    const button = document.createElement('button');
    button.type = 'button';
    button.id = 'chat-shortcuts-toggle';
    button.className = 'chat-tool-btn workspace-btn chat-shortcuts-toggle';
    button.title = say('help');
    button.setAttribute('aria-label', say('help'));
    button.innerHTML = '<span aria-hidden="true">⌨</span>';
    button.addEventListener('click', function () {
      if (typeof dialog.showModal === 'function') dialog.showModal();
      else dialog.setAttribute('open', '');
    });
    window.KavelApp.workspaceBar.add(button);
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', init);
  else init();
})();
