/*
 * Choosing an expert: the choice itself (kept in local storage under
 * `selectedExpert`), what both expert selectors show, hiding the model
 * selectors while an expert answers, and the expert's colours on the input bar
 * (with the send button's emoji and the placeholder on the older layouts).
 *
 * Load after expert-texts.js and chat-state.js. The selector menus themselves
 * belong to toolbars.js.
 */
(function () {
  'use strict';

  const chat = window.KavelApp.chat;
  const expertTexts = window.KavelApp.expertTexts;
  const english = window.KavelApp.chatPageFacts.english;
  const STORAGE_KEY = 'selectedExpert';
  const PREFIXES = ['', 'initial-'];
  const THEME_PREFIX = 'expert-theme-';

  function byId(id) {
    return document.getElementById(id);
  }

  function isExpertKey(key) {
    return Object.prototype.hasOwnProperty.call(window.EXPERT_SYSTEM_PROMPTS, key);
  }

  // Both selectors show the chosen expert, or the group when none is chosen.
  function syncExpertToolbarDisplay(expert) {
    const chosen = expert && isExpertKey(expert) ? expert : null;
    PREFIXES.forEach(function (prefix) {
      const button = byId(prefix + 'expert-selector-btn');
      const icon = byId(prefix + 'expert-selector-icon');
      const label = byId(prefix + 'expert-selector-text');
      if (icon) icon.textContent = chosen ? window.EXPERT_AVATAR[chosen].emoji : '👥';
      if (label) label.textContent = chosen ? window.EXPERT_SYSTEM_PROMPTS[chosen].name : expertTexts.meeting.groupName;
      if (button) button.classList.toggle('active', !!chosen);
      const menu = byId(prefix + 'expert-selector-dropdown');
      if (menu) {
        menu.querySelectorAll('[data-expert]').forEach(function (/** @type {HTMLElement} */ option) {
          const key = option.dataset.expert;
          option.classList.toggle('active', chosen ? key === chosen : key === 'none');
        });
      }
      // Expert questions always go to Qwen: the model choice would only mislead.
      const modelWrapper = byId(prefix + 'dual-model-selector-wrapper');
      if (modelWrapper) modelWrapper.classList.toggle('hidden-when-expert', !!chosen);
    });
  }

  function placeholderFor(expert) {
    if (!expert) return english ? 'Enter your question...' : '输入您的问题...';
    const name = expertTexts.themeNames[expert];
    return english ? 'Ask ' + name + '...' : '向' + name + '提问...';
  }

  // Swaps the expert colour class on `node`: none, or the chosen expert's.
  function markExpertColours(node, expert) {
    Array.from(node.classList).forEach(function (name) {
      if (name.indexOf(THEME_PREFIX) === 0) node.classList.remove(name);
    });
    if (expert) node.classList.add(THEME_PREFIX + expert);
  }

  // The older layouts (with #chat-input-container) take the expert's colours,
  // its emoji on the send button and its placeholder. The main page's chat bar
  // takes the colours only: its send label and placeholder follow the meeting
  // input mode.
  function applyExpertInputTheme(expertId) {
    const expert = expertId && isExpertKey(expertId) ? expertId : null;
    document.querySelectorAll('.chat-mode-input-wrapper').forEach(function (bar) {
      markExpertColours(bar, expert);
    });
    const container = byId('chat-input-container');
    if (!container) return;
    markExpertColours(container, expert);
    const send = byId('sendButton');
    if (send) send.textContent = expert ? window.EXPERT_AVATAR[expert].emoji : '✈️';
    const input = /** @type {HTMLTextAreaElement | null} */ (byId('messageInput'));
    if (input) input.placeholder = placeholderFor(expert);
  }

  function storeChoice(expert) {
    try {
      localStorage.setItem(STORAGE_KEY, expert || 'none');
    } catch (e) {
      // the choice lasts for this page only
    }
  }

  // `key` is an expert key, or "none".
  function chooseExpert(key) {
    const expert = isExpertKey(key) ? key : null;
    chat.selectedExpert = expert;
    storeChoice(expert);
    syncExpertToolbarDisplay(expert);
    if (window.KavelApp.chatToolbars) window.KavelApp.chatToolbars.closeAllMenus();
    applyExpertInputTheme(expert);
  }

  function restoreExpertChoice() {
    let stored = null;
    try {
      stored = localStorage.getItem(STORAGE_KEY);
    } catch (e) {
      stored = null;
    }
    chat.selectedExpert = stored && isExpertKey(stored) ? stored : null;
    syncExpertToolbarDisplay(chat.selectedExpert);
    applyExpertInputTheme(chat.selectedExpert);
  }

  window.applyExpertInputTheme = applyExpertInputTheme;
  window.syncExpertToolbarDisplay = syncExpertToolbarDisplay;
  window.KavelApp.expertChoice = {
    chooseExpert: chooseExpert,
    restoreExpertChoice: restoreExpertChoice,
    isExpertKey: isExpertKey,
  };
})();
