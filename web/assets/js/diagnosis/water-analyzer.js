/*
 * The report analyzer: one instance per report request. It builds the prompt
 * (DiagnosisTexts), sends it as one user message through AIProxy's streaming
 * DeepSeek call (which the page's Qwen redirect serves with Qwen) and resolves
 * to the whole answer, handing every streamed piece to onChunk.
 * Load after ai_proxy.js, electricity-analysis-qwen.js and report-texts.js.
 * Publishes DeepSeekWaterAnalyzer and the answer check isUnusableAnswer.
 */
(function () {
  'use strict';

  const PROXY_WAIT_MS = 100;
  const PROXY_WAIT_TRIES = 30;
  const PROXY_MISSING = 'AI代理服务加载超时，请刷新页面重试';
  const MODEL = 'deepseek-chat';

  // Texts that mark an answer as an error report rather than a diagnosis.
  const UNUSABLE_PHRASES = ['请求超时', '请检查网络连接', 'API认证失败', '服务器内部错误', 'API密钥未配置'];

  function isUnusableAnswer(answer) {
    if (typeof answer !== 'string' || answer.trim() === '') return true;
    return UNUSABLE_PHRASES.some(function (phrase) { return answer.indexOf(phrase) !== -1; });
  }

  function delay(ms) {
    return new Promise(function (resolve) { setTimeout(resolve, ms); });
  }

  async function waitForProxyClient() {
    for (let attempt = 0; attempt <= PROXY_WAIT_TRIES; attempt += 1) {
      if (window.AIProxy) return window.AIProxy;
      if (attempt < PROXY_WAIT_TRIES) await delay(PROXY_WAIT_MS);
    }
    throw new Error(PROXY_MISSING);
  }

  function proxyEnabled() {
    const config = window.APP_CONFIG;
    return Boolean(config && config.apiProxy && config.apiProxy.enabled);
  }

  function loggedIn() {
    const auth = window.AuthManager;
    return Boolean(auth && typeof auth.isAuthenticated === 'function' && auth.isAuthenticated());
  }

  class DeepSeekWaterAnalyzer {
    isApiKeyConfigured() {
      return proxyEnabled() || loggedIn();
    }

    async send(prompt, onChunk) {
      const client = await waitForProxyClient();
      const messages = [{ role: 'user', content: prompt }];
      const result = await client.callDeepSeekStream(messages, { model: MODEL }, function (delta) {
        if (typeof onChunk === 'function') onChunk(delta);
      });
      if (typeof result === 'string') return result;
      return result ? result.content : undefined;
    }

    analyzeWaterQuality(params, onChunk) {
      const prompt = window.DiagnosisTexts.operationsPrompt(window.KavelApp.state.selectedAnimal, params);
      return this.send(prompt, onChunk);
    }

    analyzeWaterQualityScientist(params, onChunk) {
      const prompt = window.DiagnosisTexts.getScientistPrompt(window.KavelApp.state.selectedAnimal, params);
      return this.send(prompt, onChunk);
    }
  }

  window.DeepSeekWaterAnalyzer = DeepSeekWaterAnalyzer;
  window.DiagnosisAnswers = { isUnusableAnswer: isUnusableAnswer, PROXY_MISSING: PROXY_MISSING };
})();
