/*
 * The older layouts' input bar (#chat-input-container) rides above an
 * on-screen keyboard: while the chat screen is shown, the part of the window
 * the visual viewport no longer covers becomes the bar's bottom offset.
 *
 * Load anywhere before search-page.js; pages without the bar are left alone.
 */
(function () {
  'use strict';

  const KEYBOARD_THRESHOLD_PX = 20;

  function bindKeyboardLift() {
    const bar = document.getElementById('chat-input-container');
    const input = document.getElementById('messageInput');
    const viewport = window.visualViewport;
    if (!bar) return;

    function chatScreenShown() {
      const container = document.getElementById('chat-container');
      return !!(container && container.classList.contains('active'));
    }

    function lift() {
      const hidden = viewport ? window.innerHeight - viewport.height : 0;
      bar.style.bottom = chatScreenShown() && hidden > KEYBOARD_THRESHOLD_PX ? hidden + 'px' : '';
    }

    if (viewport) {
      viewport.addEventListener('resize', lift);
      viewport.addEventListener('scroll', lift);
    }
    if (input) {
      input.addEventListener('focus', lift);
      input.addEventListener('blur', function () {
        bar.style.bottom = '';
      });
    }
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', bindKeyboardLift);
  else bindKeyboardLift();
})();
