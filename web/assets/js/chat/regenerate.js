/*
 * Regenerating the last answer: the same question is asked again with the
 * model, mode and expert it was first asked with; the new answer replaces the
 * old one in chatHistory, and the answers given so far stay with the
 * conversation (its store entry) so that previous / next can bring them back.
 *
 * A regeneration that brings nothing (an error, an empty answer) puts the
 * old answer back; one overtaken by a new question leaves the history to it.
 *
 * Loads after search-page.js and conversation-store.js.
 */
(function () {
  'use strict';

  const chat = window.KavelApp.chat;
  const store = window.KavelApp.conversationStore;
  const rows = window.KavelApp.chatRows;
  const models = window.KavelApp.chatModels;
  const say = window.KavelApp.workspaceText;
  let regenerating = false;

  function history() {
    return chat.conversationHistory;
  }

  function lastQuestionIndex() {
    const entries = history();
    for (let i = entries.length - 1; i >= 0; i -= 1) if (entries[i].role === 'user') return i;
    return -1;
  }

  // The answer that can be regenerated: the last entry, an answer right after a question.
  function canRegenerate() {
    const entries = history();
    const last = entries[entries.length - 1];
    return !regenerating && !chat.currentAbortController && !!last && last.role === 'assistant' &&
      lastQuestionIndex() === entries.length - 2;
  }

  function list() {
    return document.getElementById('chat-messages');
  }

  function lastUserRow() {
    const users = list().querySelectorAll('.message.user');
    return users.length ? users[users.length - 1] : null;
  }

  // The rows after the last question (its answer, an error row) leave the list.
  function removeRowsAfterLastQuestion() {
    const row = lastUserRow();
    if (!row) return;
    while (row.nextElementSibling) row.nextElementSibling.remove();
  }

  function lastAnswerRow() {
    const last = list() && list().lastElementChild;
    return last && last.classList.contains('assistant') && !last.classList.contains('typing-row') ? last : null;
  }

  function button(className, icon, label) {
    const node = document.createElement('button');
    node.type = 'button';
    node.className = 'message-action-btn ' + className;
    node.title = label;
    node.setAttribute('aria-label', label);
    node.textContent = icon;
    return node;
  }

  function answersOfMeta() {
    const meta = store.currentMeta();
    const variants = Array.isArray(meta.variants) ? meta.variants : null;
    const entries = history();
    const last = entries[entries.length - 1];
    // The answers belong to the answer shown; any other history has moved on.
    if (!variants || !last || variants[meta.variantIndex] !== last.content) return null;
    return { list: variants, index: meta.variantIndex };
  }

  function refreshControls() {
    const messages = list();
    if (!messages) return;
    messages.querySelectorAll('.message-action-regenerate, .answer-pager').forEach(function (node) {
      node.remove();
    });
    if (!canRegenerate()) return;
    const row = lastAnswerRow();
    if (!row) return;
    let actions = row.querySelector('.message-actions');
    if (!actions) {
      actions = document.createElement('div');
      actions.className = 'message-actions';
      (row.querySelector('.message-body') || row).appendChild(actions);
    }
    const answers = answersOfMeta();
    if (answers && answers.list.length > 1) {
      const pager = document.createElement('span');
      pager.className = 'answer-pager';
      const previous = button('answer-previous', '‹', say('previousAnswer'));
      previous.disabled = answers.index === 0;
      previous.addEventListener('click', function () { showAnswer(answers.index - 1); });
      const position = document.createElement('span');
      position.className = 'answer-position';
      position.textContent = answers.index + 1 + ' / ' + answers.list.length;
      const next = button('answer-next', '›', say('nextAnswer'));
      next.disabled = answers.index === answers.list.length - 1;
      next.addEventListener('click', function () { showAnswer(answers.index + 1); });
      pager.append(previous, position, next);
      actions.appendChild(pager);
    }
    const regenerate = button('message-action-regenerate', '🔄 ' + say('regenerate'), say('regenerateLabel'));
    regenerate.addEventListener('click', regenerateLastAnswer);
    actions.appendChild(regenerate);
  }

  function showAnswer(index) {
    const answers = answersOfMeta();
    if (!answers || index < 0 || index >= answers.list.length || !canRegenerate()) return;
    const entries = history();
    entries[entries.length - 1].content = answers.list[index];
    store.updateCurrentMeta({ variantIndex: index });
    window.saveHistory();
    removeRowsAfterLastQuestion();
    window.addMessage(answers.list[index], 'assistant', false, null, null);
    refreshControls();
  }

  // Asks with the choice the question was first asked with, without touching the toolbars.
  function askAsBefore(question, ask) {
    const before = { model: chat.selectedModel, expert: chat.selectedExpert };
    if (ask) {
      window.selectedModel = ask.model;
      chat.selectedExpert = ask.expert || null;
    }
    const asked = window.callAlibabaAI(question);
    // The route is chosen before the first await; the page's own choice comes back at once.
    window.selectedModel = before.model;
    chat.selectedExpert = before.expert;
    return asked;
  }

  async function regenerateLastAnswer() {
    if (!canRegenerate()) return;
    const entries = history();
    const questionAt = entries.length - 2;
    const question = entries[questionAt].content;
    const old = entries[entries.length - 1].content;
    const known = answersOfMeta();
    const answers = known ? known.list.slice() : [old];
    const meta = store.currentMeta();

    regenerating = true;
    entries.pop();
    window.saveHistory();
    removeRowsAfterLastQuestion();
    models.setChatInputEnabled(false);
    window.showTypingIndicator();
    try {
      await askAsBefore(question, meta.ask);
    } catch (error) {
      window.removeTypingIndicator();
      rows.addErrorRow(error);
    } finally {
      regenerating = false;
      models.setChatInputEnabled(true);
    }
    const now = history();
    const untouched = now.length === questionAt + 1 && now[questionAt].content === question;
    const answered = now.length === questionAt + 2 && now[questionAt].content === question && now[questionAt + 1].role === 'assistant';
    if (answered) {
      answers.push(now[questionAt + 1].content);
      store.updateCurrentMeta({ variants: answers, variantIndex: answers.length - 1 });
    } else if (untouched) {
      now.push({ role: 'assistant', content: old });
      window.saveHistory();
      window.addMessage(old, 'assistant', false, null, null);
      store.updateCurrentMeta({ variants: known ? answers : null, variantIndex: known ? known.index : 0 });
    } else {
      store.updateCurrentMeta({ variants: null, variantIndex: 0 });
    }
    refreshControls();
  }

  // Every ordinary question remembers the choice it was asked with.
  const callAlibabaAI = window.callAlibabaAI;
  window.callAlibabaAI = async function (question) {
    if (!regenerating) {
      store.updateCurrentMeta({ ask: { model: chat.selectedModel, expert: chat.selectedExpert }, variants: null, variantIndex: 0 });
    }
    try {
      return await callAlibabaAI(question);
    } finally {
      setTimeout(refreshControls, 0);
    }
  };

  const loadHistory = window.loadHistory;
  window.loadHistory = function () {
    const restored = loadHistory();
    refreshControls();
    return restored;
  };

  function init() {
    const messages = list();
    if (!messages) return;
    // A row added or removed anywhere (a question, a clear, a restore) moves the controls.
    new MutationObserver(function () {
      if (!regenerating) refreshControls();
    }).observe(messages, { childList: true });
    refreshControls();
  }

  window.KavelApp.regenerate = { regenerateLastAnswer: regenerateLastAnswer, showAnswer: showAnswer, refreshControls: refreshControls };

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', init);
  else init();
})();
