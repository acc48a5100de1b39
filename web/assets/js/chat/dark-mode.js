/*
 * Dark mode of the chat screen. The system's colour-scheme preference decides
 * (and is followed as it changes) until the user picks with a toggle; the pick
 * is stored under `chatDarkMode` ("true" or "false") and wins from then on.
 *
 * Load after chat-texts.js.
 */
(function () {
  'use strict';

  const STORAGE_KEY = 'chatDarkMode';
  const PRESS_FEEDBACK_MS = 150;
  const SYSTEM_DARK = '(prefers-color-scheme: dark)';

  function storedChoice() {
    try {
      const stored = localStorage.getItem(STORAGE_KEY);
      return stored === null ? null : stored === 'true';
    } catch (e) {
      return null;
    }
  }

  function systemPrefersDark() {
    return typeof window.matchMedia === 'function' && window.matchMedia(SYSTEM_DARK).matches;
  }

  function toggles() {
    return document.querySelectorAll('[data-dark-mode-toggle], #dark-mode-toggle');
  }

  function isDark() {
    const container = document.getElementById('chat-container');
    return !!(container && container.classList.contains('dark-mode'));
  }

  function applyDarkMode(dark) {
    const container = document.getElementById('chat-container');
    if (container) container.classList.toggle('dark-mode', dark);
    document.body.classList.toggle('app-theme-dark', dark);
    document.querySelectorAll('.dark-mode-icon, #dark-mode-icon').forEach(function (icon) {
      icon.textContent = dark ? '☀️' : '🌙';
    });
    toggles().forEach(function (toggle) {
      toggle.setAttribute('aria-pressed', dark ? 'true' : 'false');
    });
    // Inline colours would hold the web view's old paint: drop them.
    document.querySelectorAll('.chat-input-card, .chat-input-container, #messageInput').forEach(function (/** @type {HTMLElement} */ node) {
      ['background', 'backgroundColor', 'borderColor', 'boxShadow', 'color'].forEach(function (name) {
        node.style[name] = '';
      });
    });
  }

  function pressFeedback() {
    toggles().forEach(function (/** @type {HTMLElement} */ toggle) {
      toggle.style.transform = 'scale(0.9)';
      setTimeout(function () {
        toggle.style.transform = '';
      }, PRESS_FEEDBACK_MS);
    });
  }

  function toggleDarkMode() {
    const dark = !isDark();
    applyDarkMode(dark);
    try {
      localStorage.setItem(STORAGE_KEY, dark ? 'true' : 'false');
    } catch (e) {
      // the choice lasts for this page only
    }
    pressFeedback();
  }

  function bindToggle(toggle) {
    if (toggle.dataset.darkModeBound === '1') return;
    toggle.dataset.darkModeBound = '1';
    toggle.addEventListener('click', function (event) {
      event.preventDefault();
      toggleDarkMode();
    });
    // Buttons answer Enter and Space themselves; other elements marked as toggles do here.
    if (toggle.tagName === 'BUTTON') return;
    toggle.addEventListener('keydown', function (event) {
      if (event.key !== 'Enter' && event.key !== ' ') return;
      event.preventDefault();
      toggleDarkMode();
    });
  }

  function initDarkMode() {
    const stored = storedChoice();
    applyDarkMode(stored === null ? systemPrefersDark() : stored);
    toggles().forEach(bindToggle);
    if (typeof window.matchMedia !== 'function') return;
    const query = window.matchMedia(SYSTEM_DARK);
    const follow = function (event) {
      if (storedChoice() === null) applyDarkMode(event.matches);
    };
    if (typeof query.addEventListener === 'function') query.addEventListener('change', follow);
    else if (typeof query.addListener === 'function') query.addListener(follow);
  }

  window.KavelApp.chatDarkMode = {
    initDarkMode: initDarkMode,
    applyDarkMode: applyDarkMode,
    toggleDarkMode: toggleDarkMode,
  };
})();
