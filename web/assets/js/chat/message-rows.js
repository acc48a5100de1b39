/*
 * Message rows of the chat list: addMessage with its avatar and action button
 * (edit for questions, copy for answers), the waiting indicator and the error row.
 */
(function () {
  'use strict';

  const text = window.KavelApp.chatText;
  const facts = window.KavelApp.chatPageFacts;
  const page = window.KavelApp.chatPage;
  const scroll = window.KavelApp.chatScroll;
  const COPIED_FEEDBACK_MS = 1500;

  function newMessageId() {
    return 'msg-' + Date.now() + '-' + Math.random().toString(36).slice(2, 11).padEnd(9, '0');
  }

  function element(tag, className) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    return node;
  }

  function brandAvatar() {
    const avatar = element('div', 'message-avatar');
    const image = element('img');
    image.loading = 'lazy';
    if (facts.isAppModePage()) {
      image.src = facts.imagesFolder() + 'dexbot_icon.png';
      image.alt = 'Quorvex';
    } else {
      image.src = facts.imagesFolder() + 'logo.jpg';
      image.alt = text('brandName');
    }
    avatar.appendChild(image);
    return avatar;
  }

  // The expert tables come with the expert group; an unknown key shows 👤 and the key.
  function expertAvatar(expertId) {
    const avatar = element('div', 'message-avatar expert-avatar');
    avatar.dataset.expert = expertId;
    const look = (window.EXPERT_AVATAR && window.EXPERT_AVATAR[expertId]) || { emoji: '👤', label: expertId };
    const expert = window.EXPERT_SYSTEM_PROMPTS && window.EXPERT_SYSTEM_PROMPTS[expertId];
    avatar.title = expert ? expert.name : look.label;
    const emoji = element('span', 'expert-emoji');
    emoji.textContent = look.emoji;
    const label = element('span', 'expert-label');
    label.textContent = look.label;
    avatar.append(emoji, label);
    return avatar;
  }

  function userAvatar() {
    const avatar = element('div', 'message-avatar');
    avatar.appendChild(element('i', 'fas fa-user'));
    return avatar;
  }

  function assistantAvatar(expertId) {
    return expertId ? expertAvatar(expertId) : brandAvatar();
  }

  function renderedText(node) {
    return (typeof node.innerText === 'string' ? node.innerText : node.textContent) || '';
  }

  // A refused clipboard write shows nothing.
  function copyWithFeedback(button, getText) {
    const clipboard = navigator.clipboard;
    if (!clipboard || typeof clipboard.writeText !== 'function') return;
    clipboard.writeText(getText()).then(function () {
      button.textContent = text('copied');
      setTimeout(function () {
        button.textContent = text('copy');
      }, COPIED_FEEDBACK_MS);
    }, function () {});
  }

  function copyButton(getText) {
    const button = element('button', 'message-action-btn message-action-copy');
    button.type = 'button';
    button.textContent = text('copy');
    button.setAttribute('aria-label', text('copyLabel'));
    button.title = text('copyLabel');
    button.addEventListener('click', function () {
      copyWithFeedback(button, getText);
    });
    return button;
  }

  function editButton(row) {
    const button = element('button', 'message-action-btn message-action-edit');
    button.type = 'button';
    button.textContent = text('edit');
    button.setAttribute('aria-label', text('editLabel'));
    button.title = text('editLabel');
    button.addEventListener('click', function () {
      const input = /** @type {HTMLTextAreaElement | null} */ (document.getElementById('messageInput'));
      if (!input) return;
      input.value = row.dataset.rawContent || '';
      window.KavelApp.resizeChatInput();
      input.focus();
      page.resendFromMessageId = row.dataset.messageId;
    });
    return button;
  }

  function cancelCurrentRequest() {
    const controller = window.KavelApp.chat.currentAbortController;
    if (controller) controller.abort();
  }

  // A message row, not yet on the page (restoring builds many at once).
  function buildMessageRow(messageText, sender, modelType, expertId) {
    const isUser = sender === 'user';
    const id = newMessageId();

    const row = element('div', 'message ' + (isUser ? 'user' : 'assistant'));
    if (!isUser && modelType) row.classList.add(modelType);
    if (!isUser && expertId) row.classList.add('expert-msg');
    row.dataset.messageId = id;
    if (isUser) row.dataset.rawContent = messageText || '';

    const body = element('div', 'message-body');
    const content = element('div', 'message-content');
    if (messageText) content.innerHTML = window.renderMarkdown(messageText);
    const actions = element('div', 'message-actions');
    actions.appendChild(isUser ? editButton(row) : copyButton(function () { return renderedText(content); }));
    body.append(content, actions);
    row.append(isUser ? userAvatar() : assistantAvatar(expertId), body);
    return row;
  }

  function addMessage(messageText, sender, saveToHistory, modelType, expertId) {
    const list = document.getElementById('chat-messages');
    const isUser = sender === 'user';
    const row = buildMessageRow(messageText, sender, modelType, expertId);
    const id = row.dataset.messageId;
    const wasAtEnd = scroll.listIsAtEnd();
    list.appendChild(row);

    if (isUser) setTimeout(scroll.updateMessageNavigation, 100);
    setTimeout(function () {
      const button = document.getElementById('scroll-to-bottom-btn');
      if (!isUser && !wasAtEnd && button) button.classList.add('show');
      scroll.updateScrollButton();
    }, 100);

    if (isUser) cancelCurrentRequest();
    scroll.followNewContent();
    return id;
  }

  function messageContentOf(messageId) {
    const row = document.querySelector('[data-message-id="' + messageId + '"]');
    return row ? row.querySelector('.message-content') : null;
  }

  // Three animated dots, used by the waiting row and by answers not yet begun.
  function typingDots() {
    const dots = element('div', 'typing-indicator');
    dots.append(element('span'), element('span'), element('span'));
    return dots;
  }

  function showTypingIndicator() {
    const list = document.getElementById('chat-messages');
    page.isAITyping = true;
    const row = element('div', 'message assistant typing-row');
    row.id = 'typing-' + Date.now();
    const body = element('div', 'message-body');
    const content = element('div', 'message-content');
    content.appendChild(typingDots());
    body.appendChild(content);
    row.append(assistantAvatar(window.KavelApp.chat.selectedExpert), body);
    const wasAtEnd = scroll.listIsAtEnd();
    list.appendChild(row);
    if (wasAtEnd) scroll.scrollToBottom();
    else scroll.updateScrollButton();
  }

  function removeTypingIndicator() {
    document.querySelectorAll('#chat-messages .typing-row').forEach(function (row) {
      row.remove();
    });
    page.isAITyping = false;
    scroll.updateScrollButton();
  }

  // A failure before any answer began: its words in a bubble of its own
  // (with a retry button), shown, never stored.
  function addErrorRow(error) {
    const id = addMessage('', 'assistant', false, null, window.KavelApp.chat.selectedExpert);
    window.KavelApp.answerFailures.showIn(messageContentOf(id), error);
    return id;
  }

  window.addMessage = addMessage;
  window.showTypingIndicator = showTypingIndicator;
  window.removeTypingIndicator = removeTypingIndicator;
  window.KavelApp.chatRows = {
    buildMessageRow: buildMessageRow,
    newMessageId: newMessageId,
    expertAvatar: expertAvatar,
    messageContentOf: messageContentOf,
    typingDots: typingDots,
    copyButton: copyButton,
    renderedText: renderedText,
    addErrorRow: addErrorRow,
  };
})();
