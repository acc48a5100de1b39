/*
 * Dual-model compare: one question goes to Qwen and DeepSeek at once and the
 * two answers stream side by side into two cards of one message row. The pair
 * is stored as one conversation entry once both answers have settled.
 */
(function () {
  'use strict';

  const chat = window.KavelApp.chat;
  const text = window.KavelApp.chatText;
  const facts = window.KavelApp.chatPageFacts;
  const scroll = window.KavelApp.chatScroll;
  const rows = window.KavelApp.chatRows;
  const models = window.KavelApp.chatModels;

  const LOGO_FILES = { qwen: 'logo_qwen.avif', deepseek: 'logo-deepseek.png' };

  function resolveModelLogoSrc(model) {
    const file = LOGO_FILES[model];
    return file ? facts.imagesFolder() + 'other_logo/' + file : '';
  }

  function element(tag, className, content) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (content !== undefined) node.textContent = content;
    return node;
  }

  function createModelCard(modelType, modelName, modelSubtitle) {
    const card = element('div', 'model-response-card ' + modelType);
    const header = element('div', 'model-card-header ' + modelType);
    const icon = element('div', 'model-card-icon ' + modelType);
    const logo = element('img', 'model-card-logo');
    logo.alt = modelName;
    // Without its logo file the box shows the model's initial instead of a broken image.
    logo.addEventListener('error', function () {
      icon.textContent = modelName.charAt(0);
      icon.classList.add('logo-missing');
    }, { once: true });
    logo.src = resolveModelLogoSrc(modelType);
    icon.appendChild(logo);
    const title = element('div', 'model-card-title');
    title.append(element('h3', 'model-card-name ' + modelType, modelName), element('p', 'model-card-subtitle', modelSubtitle));
    header.append(icon, title);
    const content = element('div', 'model-card-content');
    content.appendChild(models.loadingPlaceholder());
    card.append(header, content);
    return card;
  }

  function showCardError(content, error) {
    window.KavelApp.answerFailures.showIn(content, error);
  }

  function labelled(qwenText, deepseekText, whenEmpty) {
    return text('qwenLabel') + '\n' + (qwenText || whenEmpty) + '\n\n' + text('deepseekLabel') + '\n' + (deepseekText || whenEmpty);
  }

  function copyRow(qwenContent, deepseekContent) {
    const actions = element('div', 'message-actions message-actions-compare');
    actions.appendChild(rows.copyButton(function () {
      return labelled(rows.renderedText(qwenContent).trim(), rows.renderedText(deepseekContent).trim(), '');
    }));
    return actions;
  }

  function requireKeysWithoutProxy() {
    if (models.proxyIsOn()) return;
    if (!window.ALIBABA_AI_CONFIG.apiKey) throw new Error(text('qwenKeyMissing'));
    if (!window.DEEPSEEK_AI_CONFIG.apiKey) throw new Error(text('deepseekKeyMissing'));
  }

  async function callDualModelCompare(messages, signal) {
    requireKeysWithoutProxy();
    window.removeTypingIndicator();

    const row = element('div', 'message compare-container assistant');
    row.dataset.messageId = 'compare-' + Date.now();
    const qwenCard = createModelCard('qwen', 'Qwen', text('qwenSubtitle'));
    const deepseekCard = createModelCard('deepseek', 'DeepSeek', text('deepseekSubtitle'));
    row.append(qwenCard, deepseekCard);
    const wasAtEnd = scroll.listIsAtEnd();
    document.getElementById('chat-messages').appendChild(row);
    if (wasAtEnd) scroll.scrollToBottom();
    models.setChatInputEnabled(true);

    const qwenContent = qwenCard.querySelector('.model-card-content');
    const deepseekContent = deepseekCard.querySelector('.model-card-content');
    const [qwen, deepseek] = await Promise.allSettled([
      window.streamModelResponse(window.ALIBABA_AI_CONFIG, messages, qwenContent, signal),
      window.streamModelResponse(window.DEEPSEEK_AI_CONFIG, messages, deepseekContent, signal),
    ]);
    if (signal && signal.aborted) return;

    if (qwen.status === 'rejected') showCardError(qwenContent, qwen.reason);
    if (deepseek.status === 'rejected') showCardError(deepseekContent, deepseek.reason);
    const qwenAnswer = qwen.status === 'fulfilled' ? qwen.value : '';
    const deepseekAnswer = deepseek.status === 'fulfilled' ? deepseek.value : '';
    if (!qwenAnswer && !deepseekAnswer) return;

    chat.conversationHistory.push({ role: 'assistant', content: labelled(qwenAnswer, deepseekAnswer, text('requestCancelled')) });
    window.saveHistory();
    row.appendChild(copyRow(qwenContent, deepseekContent));
    scroll.followNewContent();
  }

  window.resolveModelLogoSrc = resolveModelLogoSrc;
  window.createModelCard = createModelCard;
  window.callDualModelCompare = callDualModelCompare;
})();
