/*
 * The two report flows between a button click and the finished report: the
 * streaming box, the analyzer request, the answer check, the operations
 * fallback text, the expert failure block, and the loading panel's badge.
 * Load after water-analyzer.js and report-view.js. Publishes DiagnosisReports.
 */
(function () {
  'use strict';

  const EXPERT_NOT_CONFIGURED = 'API密钥未配置，无法进行专家分析。请检查 config.js 文件是否正确配置API密钥。';

  function t(key) {
    return window.DiagnosisTexts.text(key);
  }

  function byId(id) {
    return document.getElementById(id);
  }

  // The loading panel stays hidden; its badge and text still follow the stream.
  function markStreaming(textKey) {
    const badge = byId('countdown-badge');
    const text = byId('loading-text');
    if (badge) {
      badge.textContent = '📝';
      badge.classList.remove('stopped');
    }
    if (text) text.textContent = t(textKey) + ' ' + t('generating');
  }

  function markStreamEnded() {
    const badge = byId('countdown-badge');
    if (!badge) return;
    badge.textContent = '✓';
    badge.classList.add('stopped');
  }

  // Streams the answer into a fresh box; resolves to the whole answer.
  async function streamAnswer(request, box) {
    let answer = '';
    const result = await request(function (delta) {
      answer += delta;
      box.show(answer);
    });
    return typeof result === 'string' ? result : answer;
  }

  async function runOperationsReport(params) {
    const view = window.DiagnosisReportView;
    const resultBody = byId('result-content');
    const box = view.showStreamingBox(resultBody, t('streamingAnalysis'));
    const analyzer = new window.DeepSeekWaterAnalyzer();
    markStreaming('analyzing');
    let answer = null;
    try {
      if (analyzer.isApiKeyConfigured()) {
        answer = await streamAnswer(function (onChunk) { return analyzer.analyzeWaterQuality(params, onChunk); }, box);
      }
    } catch (error) {
      (window.logger || console).error('AI分析失败，使用示例报告:', error);
      answer = null;
    }
    markStreamEnded();
    if (window.DiagnosisAnswers.isUnusableAnswer(answer)) {
      answer = window.DiagnosisTexts.getMockAnalysis();
      box.show(answer);
    }
    try {
      view.showOperationsReport(resultBody, params, answer);
      const status = byId('status');
      if (status) {
        status.textContent = t('analysisComplete');
        status.className = 'result-status';
      }
    } catch (error) {
      (window.logger || console).error('报告生成失败:', error);
      view.showOperationsFailure(resultBody, error);
    }
  }

  async function runExpertReport(params) {
    const view = window.DiagnosisReportView;
    const resultBody = byId('result-content');
    const box = view.showStreamingBox(resultBody, t('streamingScientist'));
    const analyzer = new window.DeepSeekWaterAnalyzer();
    markStreaming('scientistAnalyzing');
    try {
      if (!analyzer.isApiKeyConfigured()) throw new Error(EXPERT_NOT_CONFIGURED);
      const answer = await streamAnswer(function (onChunk) {
        return analyzer.analyzeWaterQualityScientist(params, onChunk);
      }, box);
      if (window.DiagnosisAnswers.isUnusableAnswer(answer)) throw new Error('API分析失败: ' + (answer || ''));
      markStreamEnded();
      view.showExpertReport(resultBody, params, answer);
    } catch (error) {
      markStreamEnded();
      (window.logger || console).error('专家报告失败:', error);
      view.showExpertFailure(resultBody, error);
    }
  }

  window.DiagnosisReports = {
    runOperationsReport: runOperationsReport,
    runExpertReport: runExpertReport,
  };
})();
