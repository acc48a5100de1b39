/*
 * What the diagnosis reports put into the result body: the streaming box
 * (plain text only), the finished report (parameter grid, converted answer,
 * follow-us block) and the two failure blocks. Every outside text goes in as
 * text or through the one Markdown path (report-markdown.js); nothing else
 * becomes markup.
 * Load after electrical-metrics-config.js, report-texts.js, report-markdown.js
 * and diagnosis-settings.js. Publishes DiagnosisReportView.
 */
(function () {
  'use strict';

  function t(key) {
    return window.DiagnosisTexts.text(key);
  }

  function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function heading(iconClass, text) {
    const h = el('h3');
    const icon = el('i', iconClass);
    icon.setAttribute('aria-hidden', 'true');
    h.appendChild(icon);
    h.appendChild(document.createTextNode(' ' + text));
    return h;
  }

  function boldLine(label, rest) {
    const p = el('p');
    p.appendChild(el('strong', '', label));
    if (rest !== undefined) p.appendChild(document.createTextNode(' ' + rest));
    return p;
  }

  function assetBase() {
    return document.body.getAttribute('data-asset-base') || '../';
  }

  const nextFrame = typeof window.requestAnimationFrame === 'function'
    ? window.requestAnimationFrame.bind(window)
    : function (draw) { return setTimeout(draw, 16); };

  // Replaces the result body by a streaming box; returns its setter. The box
  // is drawn at most once a frame, and a text that continues the one shown
  // only has its new end appended, so a long answer streams in about the time
  // it takes to show it once.
  function showStreamingBox(resultBody, startText) {
    const container = el('div', 'streaming-container');
    const content = el('div', 'streaming-content', startText);
    container.appendChild(content);
    resultBody.replaceChildren(container);
    const shownText = document.createTextNode('');
    let shown = null;
    let pending = null;
    let frameAsked = false;

    function draw() {
      frameAsked = false;
      if (pending === null) return;
      const text = window.KavelText ? window.KavelText.showHiddenControls(pending) : pending;
      pending = null;
      if (shown !== null && text.startsWith(shown)) {
        shownText.appendData(text.slice(shown.length));
      } else {
        shownText.data = text;
        content.replaceChildren(shownText);
      }
      shown = text;
      content.scrollTop = content.scrollHeight;
    }

    return {
      show: function (text) {
        pending = String(text);
        if (frameAsked) return;
        frameAsked = true;
        nextFrame(draw);
      },
    };
  }

  function paramsSection(params) {
    const section = el('div', 'params-section');
    section.appendChild(heading('fas fa-chart-area', t('currentParams')));
    const grid = document.createElement('div');
    grid.innerHTML = window.ElectricalMetrics.buildParamsReportHtml(window.DiagnosisTexts.language, params);
    section.appendChild(grid.firstElementChild);
    return section;
  }

  function convertedAnswer(answer) {
    const content = el('div', 'analysis-content');
    // The one Markdown path: what the model writes as markup stays text.
    const shown = window.KavelText ? window.KavelText.showHiddenControls(answer) : answer;
    content.innerHTML = window.DiagnosisMarkdown.parseMarkdown(shown);
    return content;
  }

  function followUsBlock(qrAlt) {
    const block = el('div', 'douyin-recommendation');
    block.appendChild(heading('fab fa-tiktok', t('moreContact')));
    const content = el('div', 'douyin-content');
    const textBox = el('div', 'douyin-text');
    textBox.appendChild(boldLine(t('tiktokIntro')));
    const idLine = el('p', '', t('tiktokId'));
    idLine.appendChild(el('span', 'douyin-id', window.DIAGNOSIS_SETTINGS.followUsHandle));
    textBox.appendChild(idLine);
    textBox.appendChild(el('p', '', t('tiktokDesc')));
    const qrBox = el('div', 'douyin-qr');
    const qr = el('img', 'qr-code');
    qr.alt = qrAlt;
    qr.addEventListener('error', function () { qr.style.display = 'none'; });
    qr.src = assetBase() + 'assets/images/tiktok.jpg';
    qrBox.appendChild(qr);
    content.appendChild(textBox);
    content.appendChild(qrBox);
    block.appendChild(content);
    return block;
  }

  function showOperationsReport(resultBody, params, answer) {
    const report = el('div', 'analysis-report');
    report.appendChild(paramsSection(params));
    const section = el('div', 'ai-analysis-section');
    section.appendChild(heading('fas fa-brain', t('aiAnalysis')));
    const wrapper = el('div', 'ai-content');
    wrapper.appendChild(convertedAnswer(answer));
    section.appendChild(wrapper);
    report.appendChild(section);
    report.appendChild(followUsBlock(t('qrAltOperations')));
    resultBody.replaceChildren(report);
  }

  function showExpertReport(resultBody, params, answer) {
    const report = el('div', 'analysis-report');
    report.appendChild(paramsSection(params));
    const section = el('div', 'ai-analysis-section');
    section.appendChild(heading('fas fa-brain', t('scientistReport')));
    section.appendChild(convertedAnswer(answer));
    report.appendChild(section);
    report.appendChild(followUsBlock(t('qrAltExpert')));
    resultBody.replaceChildren(report);
  }

  function showOperationsFailure(resultBody, error) {
    const report = el('div', 'analysis-report');
    const section = el('div', 'ai-analysis-section');
    section.appendChild(heading('fas fa-times-circle', t('analysisFailed')));
    section.appendChild(boldLine(t('errorDetail'), (error && error.name) || t('unknownError')));
    section.appendChild(boldLine(t('details'), (error && error.message) || t('noDetails')));
    section.appendChild(el('p', '', t('suggestion')));
    const debug = el('div', 'debug-box');
    debug.appendChild(el('strong', '', t('debugInfo')));
    section.appendChild(debug);
    report.appendChild(section);
    resultBody.replaceChildren(report);
  }

  function showExpertFailure(resultBody, error) {
    const block = el('div', 'error-message');
    block.appendChild(heading('fas fa-exclamation-triangle', t('scientistFailed')));
    block.appendChild(boldLine(t('errorDetail'), (error && error.message) || t('noDetailsScientist')));
    block.appendChild(boldLine(t('errorReasons')));
    const reasons = el('ul');
    ['networkIssue', 'apiUnavailable', 'timeout'].forEach(function (key) { reasons.appendChild(el('li', '', t(key))); });
    block.appendChild(reasons);
    const advice = el('p');
    advice.appendChild(el('strong', '', t('suggestionLabel') + t('suggestion')));
    block.appendChild(advice);
    resultBody.replaceChildren(block);
  }

  window.DiagnosisReportView = {
    showStreamingBox: showStreamingBox,
    showOperationsReport: showOperationsReport,
    showExpertReport: showExpertReport,
    showOperationsFailure: showOperationsFailure,
    showExpertFailure: showExpertFailure,
  };
})();
