/*
 * The suggestion panels and, on the older layouts, the example questions:
 * a click puts the text into the screen's input, closes the panel and sends.
 *
 * Load before search-page.js, which calls bindSuggestions with its two send
 * procedures.
 */
(function () {
  'use strict';

  function byId(id) {
    return document.getElementById(id);
  }

  function closePanel(checkboxId) {
    const checkbox = /** @type {HTMLInputElement | null} */ (byId(checkboxId));
    if (!checkbox || !checkbox.checked) return;
    checkbox.checked = false;
    checkbox.dispatchEvent(new Event('change', { bubbles: true }));
  }

  function bindPanel(panelId, checkboxId, inputId, send) {
    const panel = byId(panelId);
    if (!panel) return;
    panel.addEventListener('click', function (/** @type {MouseEvent & { target: Element }} */ event) {
      const item = event.target.closest('.suggestion-item');
      if (!item) return;
      event.preventDefault();
      const input = /** @type {HTMLInputElement | null} */ (byId(inputId));
      if (!input) return;
      input.value = item.textContent.trim();
      closePanel(checkboxId);
      send();
    });
  }

  // A pill is a button that flips its panel's checkbox (the panel's styles
  // open it while the box is checked); the change event lets the pill show
  // the state.
  function bindPills() {
    document.querySelectorAll('.suggest-pill[data-toggles]').forEach(function (/** @type {HTMLElement} */ pill) {
      const checkbox = /** @type {HTMLInputElement | null} */ (byId(pill.dataset.toggles || ''));
      if (!checkbox) return;
      pill.addEventListener('click', function () {
        checkbox.checked = !checkbox.checked;
        checkbox.dispatchEvent(new Event('change', { bubbles: true }));
      });
    });
  }

  // The older layouts: examples show while the search input has the focus.
  function bindExamples(performSearch) {
    const section = byId('examples-section');
    if (!section) return;
    const input = /** @type {HTMLTextAreaElement | null} */ (document.querySelector('#initial-search-section .search-input'));
    if (input) input.addEventListener('focus', function () { section.classList.add('visible'); });
    const button = document.querySelector('#initial-search-section .search-btn');
    if (button) button.addEventListener('click', function () { section.classList.remove('visible'); });
    document.addEventListener('click', function (/** @type {MouseEvent & { target: Element }} */ event) {
      const initial = byId('initial-search-section');
      if (initial && !initial.contains(event.target) && !section.contains(event.target)) section.classList.remove('visible');
    });
    section.addEventListener('click', function (/** @type {MouseEvent & { target: Element }} */ event) {
      const example = event.target.closest('.example-query');
      if (!example || !input) return;
      input.value = example.textContent.trim();
      section.classList.remove('visible');
      performSearch();
    });
    window.addEventListener('load', function () {
      section.classList.remove('visible');
      restartExampleAnimation();
    });
  }

  function restartExampleAnimation() {
    document.querySelectorAll('#examples-section .example-query').forEach(function (/** @type {HTMLElement} */ example) {
      example.style.animation = 'none';
      void example.offsetWidth;
      example.style.animation = '';
    });
  }

  function bindSuggestions(performSearch, sendMessage) {
    bindPanel('suggestion-panel-initial', 'toggle-suggestions', 'main-search-input', performSearch);
    bindPanel('suggestion-panel-chat', 'toggle-suggestions-chat', 'messageInput', sendMessage);
    bindPills();
    bindExamples(performSearch);
  }

  window.KavelApp.chatSuggestions = {
    bindSuggestions: bindSuggestions,
    restartExampleAnimation: restartExampleAnimation,
  };
})();
