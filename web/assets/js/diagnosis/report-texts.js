/*
 * Texts of the diagnosis reports in both languages, chosen from the
 * document's lang attribute ("en" is English, anything else Chinese): the
 * page's text table L (metric names filled from ElectricalMetrics), the two
 * model prompts and the fixed fallback report.
 * Load after utils.js and electrical-metrics-config.js. Publishes DiagnosisTexts.
 */
(function () {
  'use strict';

  const L = {
    zh: {
      currentParams: '当前电力参数',
      aiAnalysis: 'AI 电能质量分析',
      scientistReport: '电能质量专家报告',
      moreContact: '更多交流',
      tiktokIntro: '关注澄岳科技，获取更多电力运维与 AI 诊断案例！',
      tiktokId: '联系：',
      tiktokDesc: '我们定期分享配电房、SCADA 与电能质量治理实践',
      analyzing: 'AI 分析中...',
      scientistAnalyzing: 'AI 专家报告生成中...',
      streamingAnalysis: '🤖 AI 正在分析电力参数，请稍候...',
      streamingScientist: '🔬 AI 电能质量专家报告生成中，请稍候...',
      analysisComplete: 'AI 分析完成',
      analysisFailed: '分析失败',
      scientistFailed: '专家报告失败',
      errorDetail: '错误信息：',
      errorReasons: '可能原因：',
      networkIssue: '网络连接问题',
      apiUnavailable: 'API服务暂时不可用',
      timeout: '请求超时（超过30秒）',
      suggestion: '请检查网络连接后重试，或稍后再试。',
      debugInfo: '调试信息: 请查看浏览器控制台获取更多详细信息',
      generating: '(正在生成内容...)',
      // Texts of the failure blocks and the follow-us picture.
      unknownError: '未知错误',
      details: '详细信息:',
      noDetails: '无详细信息',
      noDetailsScientist: '无详细信息',
      suggestionLabel: '建议：',
      qrAltOperations: '抖音二维码',
      qrAltExpert: 'TikTok QR',
    },
    en: {
      currentParams: 'Current power parameters',
      aiAnalysis: 'AI power quality analysis',
      scientistReport: 'PQ expert report',
      moreContact: 'More',
      tiktokIntro: 'Follow Kavel Tech for power O&M and AI diagnostic cases!',
      tiktokId: 'Contact: ',
      tiktokDesc: 'We share substation, SCADA and PQ mitigation practices.',
      analyzing: 'AI analyzing...',
      scientistAnalyzing: 'Generating expert report...',
      streamingAnalysis: '🤖 AI analyzing power parameters...',
      streamingScientist: '🔬 Generating power quality expert report...',
      analysisComplete: 'Analysis complete',
      analysisFailed: 'Analysis failed',
      scientistFailed: 'Expert report failed',
      errorDetail: 'Error: ',
      errorReasons: 'Possible causes:',
      networkIssue: 'Network connection issue',
      apiUnavailable: 'API service temporarily unavailable',
      timeout: 'Request timeout (over 30s)',
      suggestion: 'Please check your connection and try again.',
      debugInfo: 'See browser console for more details.',
      generating: '(generating...)',
      unknownError: 'Unknown',
      details: 'Details: ',
      noDetails: 'None',
      noDetailsScientist: 'No details',
      suggestionLabel: 'Suggestion: ',
      qrAltOperations: '抖音二维码',
      qrAltExpert: 'TikTok QR',
    },
  };

  const APP_MODE_INTRO = {
    zh: '关注 Quorvex，获取更多电力运维与 AI 诊断案例！',
    en: 'Follow Quorvex for power O&M and AI diagnostic cases!',
  };

  if (window.ElectricalMetrics) window.ElectricalMetrics.hydrateL(L);

  function pageLanguage() {
    return document.documentElement.getAttribute('lang') === 'en' ? 'en' : 'zh';
  }

  // Decided once at load, like the app client does.
  function inAppMode() {
    try {
      if (window.sessionStorage.getItem('kavel_app_tool') === '1') return true;
    } catch (e) {
      // Storage refused: decide from the other signs.
    }
    if (window.__QUORVEX__ || window.webkit && window.webkit.messageHandlers) return true;
    return document.documentElement.classList.contains('app-client');
  }

  const language = pageLanguage();
  const appMode = inAppMode();
  if (appMode) {
    L.zh.tiktokIntro = APP_MODE_INTRO.zh;
    L.en.tiktokIntro = APP_MODE_INTRO.en;
  }

  function text(key) {
    return L[language][key];
  }

  // Site name in the page language (legacy keys are aliases; others mean park).
  function siteName(siteType) {
    return language === 'en' ? window.getLatinName(siteType) : window.getAnimalName(siteType);
  }

  // A record field, else the same metric under its SCADA key; printed as a plain number.
  function recordValue(params, field, scadaKey) {
    const own = params[field];
    const value = own === null || own === undefined ? params[scadaKey] : own;
    return String(value);
  }

  function promptValues(params) {
    const record = params || {};
    return {
      v: recordValue(record, 'voltage', 'temperature'),
      f: recordValue(record, 'frequency', 'ammonia'),
      pf: recordValue(record, 'powerFactor', 'salinity'),
      thd: recordValue(record, 'thd', 'alkalinity'),
      unbal: recordValue(record, 'unbalance', 'oxygen'),
      cableT: recordValue(record, 'cableTemp', 'ph'),
    };
  }

  function operationsPrompt(siteType, params) {
    const name = siteName(siteType);
    const x = promptValues(params);
    if (language === 'en') {
      return [
        '[Power quality consultation – ' + name + ']',
        '',
        'Thank you for the electrical monitoring data. As your O&M engineer advisor:',
        '',
        '⚡ Current parameters:',
        '• 3-phase voltage: ' + x.v + ' V    • Frequency: ' + x.f + ' Hz',
        '• Power factor: ' + x.pf + '    • THD: ' + x.thd + '%',
        '• Phase unbalance: ' + x.unbal + '%     • Cable/bus temp.: ' + x.cableT + ' °C',
        '',
        'Reply in a friendly yet expert tone:',
        '',
        '🌈 **Good news**',
        'Highlight 2–3 parameters within normal limits and why they matter for this site.',
        '',
        '🔍 **Issues**',
        'Point out parameters that may cause tripping, harmonic heating, penalty charges, or equipment stress.',
        '',
        '🚀 **Actions**',
        'Give practical steps: immediate checks, tuning, filtering/compensation, and monitoring.',
        '',
        '📋 **Reminder**',
        'End with brief encouragement for safe O&M.',
        '',
        'Keep professional but approachable. Reference GB/T 12325 / GB/T 14549 when helpful. Reply in English only.',
      ].join('\n');
    }
    return [
      '【' + name + ' 电能质量会诊】',
      '',
      '感谢提供监测数据！我是您的配电运维顾问，开始分析：',
      '',
      '⚡ 当前参数：',
      '• 三相电压：' + x.v + ' V    • 频率：' + x.f + ' Hz',
      '• 功率因数：' + x.pf + '    • 谐波畸变率 THD：' + x.thd + '%',
      '• 三相不平衡度：' + x.unbal + '%     • 线缆/母线温度：' + x.cableT + ' °C',
      '',
      '请以专业配电运维工程师的口吻回复（面向值班员与工程师）：',
      '',
      '🌈 **运行亮点**',
      '先指出 2–3 个表现正常的指标，说明对设备安全、力率或电能质量的意义',
      '',
      '🔍 **需要关注**',
      '用「不过呢…」「需要注意的是…」指出异常或临界参数及可能后果（跳闸、发热、力率罚款、谐波放大）',
      '',
      '🚀 **处置建议**',
      '分「立即可做」与「持续优化」，如：复核定值、投切电容/SVG、负荷平衡、加强测温巡视',
      '',
      '📋 **值班提醒**',
      '最后给一句鼓励，强调安全操作规程',
      '',
      '可引用 GB/T 12325、GB/T 14549 等国标。保持专业、简洁、可执行。',
    ].join('\n');
  }

  function getScientistPrompt(siteType, params) {
    const name = siteName(siteType);
    const x = promptValues(params);
    if (language === 'en') {
      return [
        'As a senior power quality engineer, generate a scientific report in English for site: ' + name + '.',
        '',
        '[Measurements] ' + new Date().toLocaleString('en-US'),
        '| Parameter | Value | Unit |',
        '|-----------|-------|------|',
        '| 3-phase voltage | ' + x.v + ' | V |',
        '| Frequency | ' + x.f + ' | Hz |',
        '| Power factor | ' + x.pf + ' | - |',
        '| THD | ' + x.thd + ' | % |',
        '| Phase unbalance | ' + x.unbal + ' | % |',
        '| Cable/bus temp. | ' + x.cableT + ' | °C |',
        '',
        'Sections: 1) vs GB/T limits 2) equipment impact 3) harmonic/thermal risk 4) short/long-term risk 5) mitigation 6) monitoring. Concise, English only.',
      ].join('\n');
    }
    return [
      '作为电能质量高级工程师，请针对「' + name + '」生成科学分析报告：',
      '',
      '【检测数据】' + new Date().toLocaleString(),
      '| 参数 | 实测值 | 单位 |',
      '|------|--------|------|',
      '| 三相电压 | ' + x.v + ' | V |',
      '| 频率 | ' + x.f + ' | Hz |',
      '| 功率因数 | ' + x.pf + ' | - |',
      '| 谐波 THD | ' + x.thd + ' | % |',
      '| 三相不平衡度 | ' + x.unbal + ' | % |',
      '| 线缆/母线温度 | ' + x.cableT + ' | °C |',
      '',
      '结构：1.国标对比(GB/T 12325/14549) 2.设备影响 3.谐波与温升 4.短长期风险 5.治理建议 6.监测方案。简洁专业、可执行。',
    ].join('\n');
  }

  // A fixed sample report; it does not reflect the current values.
  function getMockAnalysis() {
    if (language === 'en') {
      return [
        '## Power Quality Analysis Report',
        '',
        '### Current Status',
        'Overall power quality is **good** for normal O&M.',
        '',
        '### Summary',
        '1. **Voltage (220 V)**: Within ±10% of nominal',
        '2. **Frequency (50.0 Hz)**: Stable',
        '3. **Power factor (0.92)**: Acceptable; consider tuning toward 0.95+',
        '4. **THD (3%)**: Within typical limits',
        '5. **Unbalance (1.5%)**: Low',
        '6. **Cable temp. (45°C)**: Normal thermal margin',
        '',
        '### Recommendations',
        '- Continue periodic PQ metering',
        '- Review capacitor/SVG if PF drops in peak hours',
        '- Infrared scan busbars quarterly',
      ].join('\n');
    }
    return [
      '## 电能质量分析报告',
      '',
      '### 当前状况',
      '综合判断：电能质量**良好**，可维持正常运行。',
      '',
      '### 详细分析',
      '1. **三相电压 220 V**：在额定偏差范围内',
      '2. **频率 50.0 Hz**：稳定',
      '3. **功率因数 0.92**：可接受，峰段可优化至 0.95 以上',
      '4. **谐波 THD 3%**：处于常见合格水平',
      '5. **不平衡度 1.5%**：较低',
      '6. **线缆温度 45°C**：温升正常',
      '',
      '### 优化建议',
      '- 定期电能质量复测',
      '- 关注谐波源（变频器、UPS）变化',
      '- 加强母线红外测温与告警联动',
    ].join('\n');
  }

  window.DiagnosisTexts = {
    L: L,
    language: language,
    appMode: appMode,
    text: text,
    siteName: siteName,
    operationsPrompt: operationsPrompt,
    getScientistPrompt: getScientistPrompt,
    getMockAnalysis: getMockAnalysis,
  };
})();
