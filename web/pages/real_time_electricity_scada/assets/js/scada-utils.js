/*
 * SCADAUtils: the wall's small helpers — element lookup that reports missing
 * ids, time formats, safe number and text conversion, the page language, the
 * modal dialog and the loading overlay, button busy looks, dependency checks.
 * Also publishes the modal functions the markup calls: showAlertModal(title,
 * content) and closeAlertModal().
 *
 * Load after ../../assets/js/escape-html.js and scada-config.js, before the
 * other SCADA scripts.
 */
(function () {
  'use strict';

  const english = (document.documentElement.getAttribute('lang') || '').indexOf('en') === 0;

  function getElement(id) {
    const element = document.getElementById(id);
    if (!element) console.warn('元素未找到: ' + id);
    return element;
  }

  function twoDigits(n) {
    return String(n).padStart(2, '0');
  }

  function formatTime(date) {
    const d = date || new Date();
    return twoDigits(d.getHours()) + ':' + twoDigits(d.getMinutes()) + ':' + twoDigits(d.getSeconds());
  }

  // Both language pages print dates the Chinese way (2026/12/21 09:05:03).
  function formatDateTime(date) {
    return (date || new Date()).toLocaleString('zh-CN', { hour12: false });
  }

  function parseFloatSafe(value, defaultValue) {
    const number = parseFloat(value);
    if (Number.isFinite(number)) return number;
    return defaultValue === undefined ? 0 : defaultValue;
  }

  function toStringSafe(value, defaultValue) {
    if (value === null || value === undefined || value === '') return defaultValue === undefined ? '--' : defaultValue;
    return String(value);
  }

  const escapeHtml = window.escapeHtml;

  // The page's own texts only: content holding "<" is the page's markup; anything
  // else is shown as text that keeps its line breaks.
  function showModal(title, content) {
    const modal = document.getElementById('alert-modal');
    const body = document.getElementById('alert-modal-body');
    const heading = modal && modal.querySelector('.alert-modal-header h3');
    if (!modal || !body) return;
    if (heading) heading.textContent = title;
    if (typeof content === 'string' && content.indexOf('<') !== -1) {
      body.innerHTML = content;
    } else {
      const paragraph = document.createElement('p');
      paragraph.style.whiteSpace = 'pre-line';
      paragraph.textContent = content === undefined || content === null ? '' : String(content);
      body.replaceChildren(paragraph);
    }
    modal.classList.add('active');
  }

  function closeModal() {
    const modal = document.getElementById('alert-modal');
    if (modal) modal.classList.remove('active');
  }

  function showLoading() {
    const overlay = document.getElementById('loading-overlay');
    if (overlay) overlay.classList.add('active');
  }

  function hideLoading() {
    const overlay = document.getElementById('loading-overlay');
    if (overlay) overlay.classList.remove('active');
  }

  // loading: disabled with a spinner and the busy text; otherwise the button's
  // own markup (text) is put back.
  function setButtonState(id, loading, text, icon) {
    const button = /** @type {HTMLButtonElement} */ (document.getElementById(id));
    if (!button) return;
    button.disabled = loading;
    button.style.opacity = loading ? '0.7' : '1';
    button.style.cursor = loading ? 'not-allowed' : 'pointer';
    if (loading) {
      button.innerHTML = '<i class="' + escapeHtml(icon || 'fas fa-spinner fa-spin') + '"></i> ' + escapeHtml(text);
    } else if (text !== undefined) {
      button.innerHTML = text;
    }
  }

  function checkDependency(name, check) {
    let present = false;
    try {
      present = Boolean(check());
    } catch (e) {
      present = false;
    }
    if (!present) console.warn(name + ' 未加载');
    return present;
  }

  function debounce(fn, wait) {
    let timer = null;
    return /** @this {any} */ function () {
      const args = arguments;
      const self = this;
      clearTimeout(timer);
      timer = setTimeout(function () { fn.apply(self, args); }, wait);
    };
  }

  function throttle(fn, wait) {
    let last = 0;
    return /** @this {any} */ function () {
      const now = Date.now();
      if (now - last < wait) return undefined;
      last = now;
      return fn.apply(this, arguments);
    };
  }

  window.SCADAUtils = {
    english: english,
    text: function (zh, en) { return english ? en : zh; },
    getElement: getElement,
    formatTime: formatTime,
    formatDateTime: formatDateTime,
    parseFloatSafe: parseFloatSafe,
    toStringSafe: toStringSafe,
    escapeHtml: escapeHtml,
    showModal: showModal,
    closeModal: closeModal,
    showLoading: showLoading,
    hideLoading: hideLoading,
    setButtonState: setButtonState,
    checkDependency: checkDependency,
    debounce: debounce,
    throttle: throttle,
  };
  window.showAlertModal = showModal;
  window.closeAlertModal = closeModal;
})();
