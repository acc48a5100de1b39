/*
 * One model answering: the model configurations, streaming an answer into an
 * element (through AIProxy, or straight to the provider in a development set-up
 * without proxy), and the one-model route of a question.
 */
(function () {
  'use strict';

  const chat = window.KavelApp.chat;
  const text = window.KavelApp.chatText;
  const scroll = window.KavelApp.chatScroll;
  const rows = window.KavelApp.chatRows;

  const PROVIDER_DEFAULTS = {
    alibaba: { baseURL: 'https://dashscope.aliyuncs.com/compatible-mode/v1', model: 'qwen-turbo' },
    deepseek: { baseURL: 'https://api.deepseek.com/v1', model: 'deepseek-chat' },
  };
  const REQUEST_OPTIONS = { temperature: 0.7, top_p: 0.8 };

  function getAIConfig(service) {
    const configured = (window.APP_CONFIG && window.APP_CONFIG[service]) || {};
    const defaults = PROVIDER_DEFAULTS[service];
    return {
      service: service,
      apiKey: configured.apiKey || '',
      baseURL: configured.baseURL || defaults.baseURL,
      endpoint: configured.endpoint || '/chat/completions',
      model: configured.model || defaults.model,
    };
  }

  const ALIBABA_AI_CONFIG = getAIConfig('alibaba');
  const DEEPSEEK_AI_CONFIG = getAIConfig('deepseek');

  function isQwenConfig(config) {
    return /dashscope/i.test(config.baseURL || '');
  }

  function proxyIsOn() {
    const config = window.APP_CONFIG;
    if (config && config.apiProxy && config.apiProxy.enabled === true) return true;
    const auth = window.AuthManager;
    return !!(auth && typeof auth.isAuthenticated === 'function' && auth.isAuthenticated());
  }

  function isCancellation(error, signal) {
    return (error && error.name === 'AbortError') || !!(signal && signal.aborted);
  }

  function setChatInputEnabled(enabled) {
    const input = /** @type {HTMLTextAreaElement | null} */ (document.getElementById('messageInput'));
    const button = /** @type {HTMLButtonElement | null} */ (document.getElementById('sendButton'));
    if (input) input.disabled = !enabled;
    if (button) button.disabled = !enabled;
  }

  // Development set-up without proxy: the provider's stream, read line by line.
  async function streamFromProvider(config, messages, show, signal) {
    const init = {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ' + config.apiKey },
      body: JSON.stringify({ model: config.model, messages: messages, stream: true, temperature: 0.7, top_p: 0.8 }),
    };
    if (signal) init.signal = signal;
    const response = await fetch(config.baseURL + config.endpoint, init);
    if (!response.ok) {
      let detail = null;
      try {
        const body = await response.json();
        detail = body && body.error && body.error.message;
      } catch (e) {
        detail = null;
      }
      throw new Error(detail || 'API错误: ' + response.status);
    }
    const reader = response.body.getReader();
    const decoder = new TextDecoder('utf-8');
    let buffer = '';
    let answer = '';
    for (;;) {
      if (signal && signal.aborted) break;
      const { done, value } = await reader.read();
      if (done || (signal && signal.aborted)) break;
      buffer += decoder.decode(value, { stream: true });
      const lines = buffer.split('\n');
      buffer = lines.pop();
      for (const line of lines) {
        if (line.indexOf('data: ') !== 0) continue;
        const payload = line.slice('data: '.length).trim();
        if (payload === '[DONE]') {
          reader.cancel().catch(function () {});
          return answer;
        }
        let chunk;
        try {
          chunk = JSON.parse(payload);
        } catch (e) {
          continue;
        }
        const choice = chunk && chunk.choices && chunk.choices[0];
        const piece = choice && choice.delta ? choice.delta.content : null;
        if (typeof piece === 'string' && piece !== '') {
          answer += piece;
          show(answer);
        }
      }
    }
    reader.cancel().catch(function () {});
    return answer;
  }

  // Streams one answer into `element`; each piece rebuilds only the line still
  // growing. A cancellation returns the text received so far instead of failing.
  async function streamModelResponse(config, messages, element, signal) {
    let shown = '';
    const view = window.KavelApp.streamingRender.into(element);
    function show(fullText) {
      shown = fullText;
      view.update(fullText);
      scroll.followStreamSoon();
    }
    try {
      if (proxyIsOn() && window.AIProxy) {
        const operation = isQwenConfig(config) ? 'callAlibabaStream' : 'callDeepSeekStream';
        const options = Object.assign({ model: config.model }, REQUEST_OPTIONS);
        const result = await window.AIProxy[operation](messages, options, function (piece, fullText) {
          show(fullText);
        }, signal);
        return (result && result.content) || '';
      }
      return await streamFromProvider(config, messages, show, signal);
    } catch (error) {
      if (isCancellation(error, signal)) return shown;
      // What arrived before the failure stays; the failure's words go under it.
      if (error && typeof error === 'object' && shown) error.receivedText = shown;
      throw error;
    } finally {
      // The waiting dots stay until the first piece replaces them; an answer without text drops them here.
      const placeholder = element.querySelector('.model-card-loading');
      if (placeholder) placeholder.remove();
    }
  }

  function missingKeyError(config) {
    let message = config.model + text('apiKeyMissing');
    if (config.model === 'qwen-turbo') {
      const appConfig = window.APP_CONFIG;
      message += '\nAPP_CONFIG: ' + (appConfig ? '已加载' : '未加载');
      message += '\nAPP_CONFIG.alibaba: ' + (appConfig && appConfig.alibaba ? '存在' : '缺失');
      message += '\nAPP_CONFIG.alibaba.apiKey: ' + (appConfig && appConfig.alibaba && appConfig.alibaba.apiKey ? '已设置' : '未设置');
    }
    return new Error(message);
  }

  function loadingPlaceholder() {
    const placeholder = document.createElement('div');
    placeholder.className = 'model-card-loading';
    placeholder.appendChild(rows.typingDots());
    return placeholder;
  }

  // The expert group (a separate script) answers through its think-then-answer exchange.
  function expertGroupLoaded() {
    return typeof window.addExpertMessageWithThinking === 'function' &&
      typeof window.callExpertWithThinking === 'function';
  }

  async function answerAsExpert(messages, signal) {
    const expertId = chat.selectedExpert;
    const row = window.addExpertMessageWithThinking(expertId);
    const answer = await window.callExpertWithThinking(messages, expertId, row.thinkingEl, row.contentEl, signal);
    if (signal && signal.aborted) return;
    const thinking = rows.renderedText(row.thinkingEl).trim();
    const english = window.KavelApp.chatPageFacts.english;
    const entry = thinking
      ? (english ? 'Thinking:' : '思考：') + '\n' + thinking + '\n\n' + (english ? 'Answer:' : '回答：') + '\n' + answer
      : answer;
    chat.conversationHistory.push({ role: 'assistant', content: entry });
    window.saveHistory();
  }

  async function callSingleModel(messages, config, signal) {
    if (!proxyIsOn() && !config.apiKey) throw missingKeyError(config);
    const modelClass = /qwen/i.test(config.model) ? 'qwen' : 'deepseek';
    window.removeTypingIndicator();
    setChatInputEnabled(true);

    if (chat.selectedExpert && expertGroupLoaded()) return answerAsExpert(messages, signal);

    const messageId = window.addMessage('', 'assistant', false, modelClass, null);
    const content = rows.messageContentOf(messageId);
    content.appendChild(loadingPlaceholder());
    let answer;
    try {
      answer = await streamModelResponse(config, messages, content, signal);
    } catch (error) {
      // The failure is told in this answer's own bubble, not in a new one.
      window.KavelApp.answerFailures.showIn(content, error);
      return;
    }
    if (signal && signal.aborted) return;
    // Nothing arrived (or the proxy sent the user to log in): nothing worth keeping.
    if (!answer) return;
    chat.conversationHistory.push({ role: 'assistant', content: answer });
    window.saveHistory();
  }

  window.getAIConfig = getAIConfig;
  window.ALIBABA_AI_CONFIG = ALIBABA_AI_CONFIG;
  window.DEEPSEEK_AI_CONFIG = DEEPSEEK_AI_CONFIG;
  window.streamModelResponse = streamModelResponse;
  window.callSingleModel = callSingleModel;
  window.KavelApp.chatModels = {
    isQwenConfig: isQwenConfig,
    proxyIsOn: proxyIsOn,
    isCancellation: isCancellation,
    setChatInputEnabled: setChatInputEnabled,
    loadingPlaceholder: loadingPlaceholder,
    expertGroupLoaded: expertGroupLoaded,
  };
})();
