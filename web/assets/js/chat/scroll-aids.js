/*
 * Scrolling aids of the chat screen: the at-end state of the message list, the
 * scroll-to-bottom button and the question navigation (up and down arrows).
 * Streaming follows the answer only while the list is at its end, so reading
 * earlier messages is never disturbed.
 */
(function () {
  'use strict';

  const AT_END_TOLERANCE_PX = 50;
  const NAV_EDGE_ZONE_PX = 120;
  const NAV_FADE_DELAY_MS = 300;

  const page = window.KavelApp.chatPage;
  let lastNavigationState = null;
  let navigationFadeTimer = null;

  function messageList() {
    return document.getElementById('chat-messages');
  }

  function chatScreenActive() {
    const container = document.getElementById('chat-container');
    return !!(container && container.classList.contains('active'));
  }

  function listIsAtEnd() {
    const list = messageList();
    if (!list) return true;
    return Math.abs(list.scrollHeight - list.clientHeight - list.scrollTop) <= AT_END_TOLERANCE_PX;
  }

  function scrollToBottom() {
    const list = messageList();
    if (list) list.scrollTop = list.scrollHeight;
    page.isUserAtBottom = true;
    const button = document.getElementById('scroll-to-bottom-btn');
    if (button) button.classList.remove('has-new-message');
  }

  function updateScrollButton() {
    const button = document.getElementById('scroll-to-bottom-btn');
    const list = messageList();
    if (!button || !list) return;
    const hasRows = !!list.querySelector('.message');
    const overflows = list.scrollHeight > list.clientHeight + 10;
    if (!chatScreenActive() || !hasRows || !overflows) {
      button.classList.remove('show', 'has-new-message');
      return;
    }
    button.classList.add('show');
    // Shown before its binding has placed it: place it now.
    if (!button.style.bottom) placeScrollButton(button);
    button.classList.toggle('has-new-message', !page.isUserAtBottom && page.isAITyping);
  }

  // After new content: follow it while the user is at the end, else offer the button.
  function followNewContent() {
    if (page.isUserAtBottom) scrollToBottom();
    else updateScrollButton();
  }

  // A stream calls this on every piece; the list follows once per frame, so
  // the layout that reading the list's height forces happens once a frame too.
  let followFrame = 0;
  function followStreamSoon() {
    if (followFrame) return;
    followFrame = requestAnimationFrame(function () {
      followFrame = 0;
      followNewContent();
    });
  }

  function userRows() {
    const list = messageList();
    return list ? Array.from(list.querySelectorAll('.message.user')) : [];
  }

  // The question whose centre is nearest to the centre of the visible part of the list.
  function currentQuestionIndex(rows) {
    const list = messageList();
    if (!list || rows.length === 0) return -1;
    const box = list.getBoundingClientRect();
    const middle = box.top + box.height / 2;
    let best = -1;
    let bestDistance = Infinity;
    rows.forEach(function (row, index) {
      const rowBox = row.getBoundingClientRect();
      const distance = Math.abs(rowBox.top + rowBox.height / 2 - middle);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = index;
      }
    });
    return best;
  }

  function updateNavigationButtons() {
    const up = /** @type {HTMLButtonElement | null} */ (document.getElementById('nav-arrow-up'));
    const down = /** @type {HTMLButtonElement | null} */ (document.getElementById('nav-arrow-down'));
    if (!up || !down) return;
    const rows = userRows();
    const index = currentQuestionIndex(rows);
    const state = {
      upDisabled: rows.length === 0 || index <= 0,
      downDisabled: rows.length === 0 || index === -1 || index >= rows.length - 1,
      count: rows.length,
    };
    const unchanged = lastNavigationState &&
      lastNavigationState.upDisabled === state.upDisabled &&
      lastNavigationState.downDisabled === state.downDisabled &&
      lastNavigationState.count === state.count;
    if (unchanged) return;
    lastNavigationState = state;
    up.disabled = state.upDisabled;
    down.disabled = state.downDisabled;
  }

  function updateMessageNavigation() {
    const navigation = document.getElementById('message-navigation');
    if (!navigation) return;
    const shown = chatScreenActive() && userRows().length > 0;
    navigation.style.display = shown ? 'flex' : 'none';
    if (!shown) navigation.classList.remove('nav-visible');
    updateNavigationButtons();
  }

  function goToQuestion(row) {
    const list = messageList();
    if (!list || !row) return;
    const listBox = list.getBoundingClientRect();
    const rowBox = row.getBoundingClientRect();
    const rowCentre = rowBox.top - listBox.top + list.scrollTop + rowBox.height / 2;
    const top = Math.max(0, rowCentre - list.clientHeight / 2);
    // The user has left the end: nothing that follows new content may pull
    // the list back while the smooth scroll is on its way.
    page.isUserAtBottom = false;
    list.scrollTo({ top: top, behavior: 'smooth' });
    setTimeout(updateNavigationButtons, 300);
  }

  function stepQuestion(direction) {
    const rows = userRows();
    const index = currentQuestionIndex(rows);
    if (direction < 0 && index > 0) goToQuestion(rows[index - 1]);
    if (direction > 0) {
      if (index === -1) goToQuestion(rows[0]);
      else if (index < rows.length - 1) goToQuestion(rows[index + 1]);
    }
  }

  // The arrows stay invisible until the pointer comes near the right edge.
  function bindNavigationFade(navigation) {
    function reveal() {
      clearTimeout(navigationFadeTimer);
      navigation.classList.add('nav-visible');
    }
    function fadeSoon() {
      clearTimeout(navigationFadeTimer);
      navigationFadeTimer = setTimeout(function () {
        if (!navigation.matches(':hover')) navigation.classList.remove('nav-visible');
      }, NAV_FADE_DELAY_MS);
    }
    document.addEventListener('mousemove', function (event) {
      const nearEdge = window.innerWidth - event.clientX <= NAV_EDGE_ZONE_PX;
      if (nearEdge || navigation.contains(event.target)) reveal();
      else if (navigation.classList.contains('nav-visible')) fadeSoon();
    });
    document.documentElement.addEventListener('mouseleave', function () {
      clearTimeout(navigationFadeTimer);
      navigation.classList.remove('nav-visible');
    });
  }

  function bindScrollAids() {
    const list = messageList();
    if (list) {
      list.addEventListener('scroll', function () {
        page.isUserAtBottom = listIsAtEnd();
        updateScrollButton();
        updateNavigationButtons();
      });
    }
    const up = document.getElementById('nav-arrow-up');
    const down = document.getElementById('nav-arrow-down');
    if (up) up.addEventListener('click', function () { stepQuestion(-1); });
    if (down) down.addEventListener('click', function () { stepQuestion(1); });
    const navigation = document.getElementById('message-navigation');
    if (navigation) bindNavigationFade(navigation);
  }

  // The chat screen's input bar (the card at its foot, in every layout).
  function inputBar() {
    const input = document.getElementById('messageInput');
    return input ? input.closest('.chat-mode-input-wrapper, .chat-input-container') : null;
  }

  // The button floats just above the input bar, however tall the bar grows,
  // so it never covers what the user types.
  const SCROLL_BUTTON_GAP_PX = 12;
  function placeScrollButton(button) {
    const bar = inputBar();
    if (!bar) return;
    const top = bar.getBoundingClientRect().top;
    if (top <= 0 || top > window.innerHeight) return;
    button.style.bottom = Math.round(window.innerHeight - top + SCROLL_BUTTON_GAP_PX) + 'px';
  }

  // Bound a little after the page is ready, when the list has its final size.
  function bindScrollButton() {
    const button = document.getElementById('scroll-to-bottom-btn');
    if (!button || button.dataset.bound === '1') return;
    button.dataset.bound = '1';
    button.addEventListener('click', scrollToBottom);
    const place = function () { placeScrollButton(button); };
    place();
    window.addEventListener('resize', place);
    const bar = inputBar();
    if (bar && typeof ResizeObserver === 'function') new ResizeObserver(place).observe(bar);
  }

  window.KavelApp.chatScroll = {
    listIsAtEnd: listIsAtEnd,
    scrollToBottom: scrollToBottom,
    updateScrollButton: updateScrollButton,
    followNewContent: followNewContent,
    followStreamSoon: followStreamSoon,
    updateMessageNavigation: updateMessageNavigation,
    bindScrollAids: bindScrollAids,
    bindScrollButton: bindScrollButton,
  };
})();
