/*
 * Qwen redirect: the page's DeepSeek streaming requests are answered by Qwen.
 * Load after ai_proxy.js and before the scripts that call callDeepSeekStream.
 */
(function () {
  'use strict';

  /** @type {AIProxy & { _qwenRedirectApplied?: boolean }} */
  const client = window.AIProxy;
  if (!client || typeof client.callAlibabaStream !== 'function') return;

  client.callDeepSeekStream = function (messages, options, callback, signal) {
    const requestOptions = options || {};
    const qwenConfig = window.APP_CONFIG && window.APP_CONFIG.alibaba;
    requestOptions.model = (qwenConfig && qwenConfig.model) || 'qwen-turbo';
    if (requestOptions.temperature === undefined) requestOptions.temperature = 0.3;
    return window.AIProxy.callAlibabaStream(messages, requestOptions, callback, signal);
  };
  client._qwenRedirectApplied = true;
})();
