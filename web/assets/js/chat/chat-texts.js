/*
 * Texts of the chat page in both languages, chosen once from the document's
 * lang attribute ("en" is English, anything else Chinese), and the few page
 * facts every chat script needs (language, app mode, image folder).
 */
(function () {
  'use strict';

  const TEXTS = {
    errorPrefix: ['抱歉，发生了错误：', 'Sorry, an error occurred: '],
    errorAdvice: ['请检查网络连接或稍后重试。', 'Please check your network or try again later.'],
    defaultImageQuestion: ['请分析这张图片，并结合工业电力场景给出专业说明。', 'Please analyze this image in an industrial power context.'],
    configMissing: [
      '配置文件未加载，请刷新页面重试。如果问题持续，请清除浏览器缓存。',
      'Config not loaded. Please refresh the page. If it persists, clear browser cache.',
    ],
    truncationNote: ['...(已截断，仅保留前文供上下文)', '...(truncated for context)'],
    clearConfirm: ['确定要清空所有对话记录吗？', 'Clear all chat history?'],
    edit: ['编辑', 'Edit'],
    editLabel: ['编辑并重新发送', 'Edit and resend'],
    copy: ['复制', 'Copy'],
    copyLabel: ['复制回答', 'Copy reply'],
    copied: ['已复制', 'Copied'],
    brandName: ['澄岳科技', 'Kavel Tech'],
    apiKeyMissing: [' API密钥未配置，请检查 config.js 文件。', ' API key not configured, please check config.js.'],
    qwenKeyMissing: ['Qwen API密钥未配置', 'Qwen API key not configured'],
    deepseekKeyMissing: ['DeepSeek API密钥未配置', 'DeepSeek API key not configured'],
    qwenSubtitle: ['阿里云通义千问', 'Alibaba Cloud Qwen'],
    deepseekSubtitle: ['深度求索 AI', 'DeepSeek AI'],
    qwenLabel: ['【Qwen回答】', '[Qwen]'],
    deepseekLabel: ['【DeepSeek回答】', '[DeepSeek]'],
    requestCancelled: ['(请求已取消)', '(Request cancelled)'],
    cardError: ['错误: ', 'Error: '],
    unknownError: ['未知错误', 'Unknown error'],
    dualModel: ['双模型', 'Dual model'],
  };

  function isEnglishPage() {
    return (document.documentElement.getAttribute('lang') || '') === 'en';
  }

  const english = isEnglishPage();

  function chatText(key) {
    const pair = TEXTS[key];
    return pair ? pair[english ? 1 : 0] : key;
  }

  // App mode as the avatars see it: the app client has booted, or the tab came through the launcher.
  function isAppModePage() {
    if (window.KAVEL_APP_BRAND) return true;
    try {
      return sessionStorage.getItem('kavel_app_tool') === '1';
    } catch (e) {
      return false;
    }
  }

  function imagesFolder() {
    const path = location.pathname;
    const deeper = path.indexOf('/en/') !== -1 || path.indexOf('/real_time_electricity_scada/') !== -1;
    return deeper ? '../../assets/images/' : '../assets/images/';
  }

  window.KavelApp = window.KavelApp || {};
  window.KavelApp.chatText = chatText;
  window.KavelApp.chatPageFacts = {
    english: english,
    isAppModePage: isAppModePage,
    imagesFolder: imagesFolder,
  };
})();
