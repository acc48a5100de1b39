/*
 * The twin toolbars (the initial screen's, ids prefixed "initial-", and the
 * chat screen's): the model selector and the expert selector, kept in step on
 * both, and their menus, which open one at a time and close on a click
 * elsewhere or Escape.
 *
 * Load after menu-placement.js, expert-choice.js and chat-state.js.
 */
(function () {
  'use strict';

  const chat = window.KavelApp.chat;
  const placement = window.KavelApp.menuPlacement;
  const text = window.KavelApp.chatText;
  const PREFIXES = ['', 'initial-'];
  const KINDS = ['model', 'expert'];
  const MODEL_KEY = 'selectedModel';
  const LOGOS = {
    qwen: { src: 'other_logo/logo_qwen.avif', alt: 'Qwen' },
    deepseek: { src: 'other_logo/logo-deepseek.png', alt: 'DeepSeek' },
  };

  function byId(id) {
    return document.getElementById(id);
  }

  // Every selector the page carries: { button, menu, kind }.
  function selectors() {
    const found = [];
    PREFIXES.forEach(function (prefix) {
      KINDS.forEach(function (kind) {
        const button = byId(prefix + kind + '-selector-btn');
        const menu = byId(prefix + kind + '-selector-dropdown');
        if (button && menu) found.push({ button: button, menu: menu, kind: kind });
      });
    });
    return found;
  }

  // ---- Opening and closing -------------------------------------------------------

  const homes = new Map();
  let openSelector = null;

  function isOpen(selector) {
    return selector.menu.classList.contains('show');
  }

  function place() {
    if (openSelector) placement.applyPlacement(openSelector.menu, openSelector.button);
  }

  // The open menu goes to the end of the page's main part, which no blurred
  // card encloses, so it stays inside the page's landmarks.
  function menuLayer() {
    return document.querySelector('main') || document.body;
  }

  function open(selector) {
    const box = selector.button.getBoundingClientRect();
    // A hidden button (its selector hidden while an expert answers) opens nothing.
    if (box.width === 0 && box.height === 0) return;
    homes.set(selector.menu, { parent: selector.menu.parentNode, next: selector.menu.nextSibling });
    selector.menu.classList.add('show');
    menuLayer().appendChild(selector.menu);
    selector.button.setAttribute('aria-expanded', 'true');
    openSelector = selector;
    // Once the menu has its size, and again after the frame that settles it.
    requestAnimationFrame(function () {
      place();
      requestAnimationFrame(place);
    });
  }

  function close(selector) {
    if (!isOpen(selector)) return;
    selector.menu.classList.remove('show');
    placement.clearPlacement(selector.menu);
    const home = homes.get(selector.menu);
    if (home && home.parent) home.parent.insertBefore(selector.menu, home.next && home.next.parentNode === home.parent ? home.next : null);
    homes.delete(selector.menu);
    selector.button.setAttribute('aria-expanded', 'false');
    if (openSelector === selector) openSelector = null;
  }

  function closeAllMenus() {
    selectors().forEach(close);
  }

  function toggle(selector) {
    const wasOpen = isOpen(selector);
    closeAllMenus();
    if (!wasOpen) open(selector);
  }

  // ---- Model choice --------------------------------------------------------------------

  function showModelChoice(model) {
    PREFIXES.forEach(function (prefix) {
      const button = byId(prefix + 'model-selector-btn');
      const icon = byId(prefix + 'model-selector-icon');
      const label = byId(prefix + 'model-selector-text');
      const logo = LOGOS[model];
      if (icon) {
        icon.textContent = '';
        if (logo) {
          const image = document.createElement('img');
          image.className = 'model-selector-logo';
          image.src = window.KavelApp.chatPageFacts.imagesFolder() + logo.src;
          image.alt = logo.alt;
          icon.appendChild(image);
        } else {
          icon.textContent = '⚖️';
        }
      }
      if (label) label.textContent = logo ? '' : text('dualModel');
      if (button) {
        button.classList.toggle('model-selector-logo-only', !!logo);
        button.classList.add('active');
        button.setAttribute('aria-label', logo ? logo.alt : text('dualModel'));
      }
      const menu = byId(prefix + 'model-selector-dropdown');
      if (menu) {
        menu.querySelectorAll('[data-model]').forEach(function (/** @type {HTMLElement} */ option) {
          option.classList.toggle('active', option.dataset.model === model);
        });
      }
    });
  }

  function chooseModel(model) {
    window.selectedModel = model;
    showModelChoice(model);
    try {
      localStorage.setItem(MODEL_KEY, model);
    } catch (e) {
      // the choice lasts for this page only
    }
    closeAllMenus();
  }

  // ---- Binding -----------------------------------------------------------------------------

  function bindOptions(selector) {
    selector.menu.addEventListener('click', function (event) {
      const option = event.target.closest('[data-model], [data-expert]');
      if (!option) return;
      event.preventDefault();
      if (option.dataset.model !== undefined) chooseModel(option.dataset.model);
      else window.KavelApp.expertChoice.chooseExpert(option.dataset.expert);
      selector.button.focus();
    });
  }

  function insideAnySelector(target) {
    return selectors().some(function (selector) {
      return selector.button.contains(target) || selector.menu.contains(target);
    });
  }

  function bindToolbars() {
    selectors().forEach(function (selector) {
      selector.button.addEventListener('click', function (event) {
        event.preventDefault();
        event.stopPropagation();
        toggle(selector);
      });
      bindOptions(selector);
    });
    document.addEventListener('click', function (event) {
      if (!insideAnySelector(event.target)) closeAllMenus();
    });
    window.addEventListener('resize', place);
    document.addEventListener('scroll', place, true);
    showModelChoice(chat.selectedModel);
  }

  // Escape closes an open menu first; true when it did.
  function closeMenuOnEscape() {
    if (!openSelector) return false;
    const button = openSelector.button;
    closeAllMenus();
    button.focus();
    return true;
  }

  window.KavelApp.chatToolbars = {
    bindToolbars: bindToolbars,
    closeAllMenus: closeAllMenus,
    closeMenuOnEscape: closeMenuOnEscape,
    chooseModel: chooseModel,
    showModelChoice: showModelChoice,
  };
})();
