/*
 * Stopping an answer: while one streams (one model, compare, an expert or a
 * meeting) the send button becomes a stop button, and it and Escape stop it.
 * What has arrived stays on screen and is not stored. An answer is "running"
 * while KavelApp.chat.currentAbortController is set; chat-state.js tells this
 * script whenever that changes.
 *
 * Load after chat-state.js and chat-texts.js; publishes KavelApp.answerControl.
 */
(function () {
  'use strict';

  const chat = window.KavelApp.chat;
  const english = window.KavelApp.chatPageFacts.english;
  const STOP_LABEL = english ? 'Stop' : '停止';
  const STOP_TITLE = english ? 'Stop the answer (Esc)' : '停止回答（Esc）';

  function sendButton() {
    return document.getElementById('sendButton');
  }

  // The button's own content (icon and label, or an expert's emoji) is kept
  // aside while it stops, and put back after.
  const kept = new WeakMap();

  function stopContent() {
    const icon = document.createElement('i');
    icon.className = 'fas fa-stop';
    icon.setAttribute('aria-hidden', 'true');
    const label = document.createElement('span');
    label.className = 'send-label';
    label.textContent = STOP_LABEL;
    return [icon, label];
  }

  function showStop(button) {
    if (button.classList.contains('is-stop')) return;
    kept.set(button, { nodes: Array.from(button.childNodes), title: button.title, label: button.getAttribute('aria-label') });
    button.classList.add('is-stop');
    button.replaceChildren.apply(button, stopContent());
    button.title = STOP_TITLE;
    button.setAttribute('aria-label', STOP_TITLE);
    button.disabled = false;
  }

  function showSend(button) {
    if (!button.classList.contains('is-stop')) return;
    const before = kept.get(button);
    button.classList.remove('is-stop');
    if (!before) return;
    button.replaceChildren.apply(button, before.nodes);
    button.title = before.title;
    if (before.label === null) button.removeAttribute('aria-label');
    else button.setAttribute('aria-label', before.label);
  }

  function reflect(running) {
    const button = sendButton();
    if (!button) return;
    if (running) showStop(button);
    else showSend(button);
  }

  function isRunning() {
    return !!chat.currentAbortController;
  }

  // Stops the running answer; false when none was running.
  function stop() {
    const controller = chat.currentAbortController;
    if (!controller) return false;
    // Whoever started the answer clears it once its stream has let go.
    controller.abort();
    if (typeof window.removeTypingIndicator === 'function') window.removeTypingIndicator();
    if (window.KavelApp.chatModels) window.KavelApp.chatModels.setChatInputEnabled(true);
    return true;
  }

  // Captured before the page's own send handler, so a stop never also sends.
  function onSendClick(event) {
    if (!isRunning()) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    stop();
  }

  function bind() {
    const button = sendButton();
    if (button) button.addEventListener('click', onSendClick, true);
    chat.onRunningChange(function (controller) {
      reflect(!!controller);
    });
    reflect(isRunning());
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', bind);
  else bind();

  window.KavelApp.answerControl = { stop: stop, isRunning: isRunning };
})();
