/*
 * SCADAAI: the wall's two AI requests — "AI power-quality analysis" and "O&M
 * suggestions" — sent through the AI proxy client with the latest sample and
 * streamed into the result area as Markdown. The model's answer is outside
 * input: it goes through the page set's one Markdown path (answer-markdown.js:
 * marked, then DOMPurify; no class, id or style), and its links open outside
 * the app, marked as such.
 * The answer is drawn block by block, at most once a frame (scada-answer-view.js).
 * One request at a time across both kinds; within a kind, clicks closer than
 * requestDebounce are dropped; each call carries a stamp, and only the call
 * whose stamp is still current may write, so a refresh leaves no stray text.
 *
 * Load after scada-config.js, scada-utils.js, scada-monitor.js,
 * scada-answer-view.js, ../../assets/js/visible-controls.js and
 * ../../assets/js/answer-markdown.js; uses AIProxy (looked up at call time).
 */
(function () {
  'use strict';

  const config = window.SCADA_CONFIG;
  const utils = window.SCADAUtils;
  const T = (zh, en) => utils.text(zh, en);
  const KEYS = config.paramKeys;
  const STAMP_KEYS = { analyze: 'currentAnalyzeCall', suggest: 'currentSuggestCall' };
  const BUTTON_IDS = { analyze: 'analyze-btn', suggest: 'suggest-btn' };

  const KIND_TEXTS = {
    analyze: {
      busy: T('分析中...', 'Analyzing...'),
      indicator: T('🤖 AI 正在分析电能质量...', '🤖 AI analyzing power quality...'),
      failed: T('分析失败', 'Analysis failed'),
    },
    suggest: {
      busy: T('生成中...', 'Generating...'),
      indicator: T('💡 AI 正在生成运维建议...', '💡 Generating O&M suggestions...'),
      failed: T('生成建议失败', 'Failed'),
    },
  };

  // ---- Prompts --------------------------------------------------------------------

  // Space before V and Hz, nothing for the power factor, %, % and °C attached.
  const UNIT_JOINS = { temperature: ' V', ammonia: ' Hz', salinity: '', alkalinity: '%', oxygen: '%', ph: '°C' };

  function telemetryBlock(sample) {
    const names = utils.english ? config.paramNamesEn : config.paramNames;
    return KEYS.map(function (key) {
      return names[key] + ': ' + utils.toStringSafe(sample && sample[key]) + UNIT_JOINS[key];
    }).join('\n');
  }

  function siteName(scene) {
    const names = utils.english ? config.scenesEn : config.scenes;
    return names[scene] || scene;
  }

  function buildPrompt(kind, sample, scene) {
    const site = siteName(scene);
    const block = telemetryBlock(sample);
    const parts = kind === 'analyze'
      ? [
        T('作为运维工程师，请分析「' + site + '」SCADA 遥测数据：', 'As an O&M engineer, analyze SCADA telemetry for site: ' + site),
        block,
        T('可参考 GB/T 12325、14549。请提供：1. 电能质量整体评估 2. 主要风险 3. 可执行运维建议',
          'Reference GB/T 12325 / 14549 where relevant. Provide: 1) Overall PQ assessment 2) Main risks 3) Actionable recommendations'),
      ]
      : [
        T('基于「' + site + '」以下 SCADA 数据，请给出具体运维措施：', 'Based on SCADA data for ' + site + ', give concrete O&M measures:'),
        block,
        T('请提供：1. 立即措施 2. 长期改进 3. 预期效果与时间', 'Provide: 1) Immediate actions 2) Long-term improvements 3) Expected results and timing'),
      ];
    return parts.join('\n\n');
  }

  // ---- Rendering ----------------------------------------------------------------

  const OUTSIDE_LINK = /^(https?:\/\/|mailto:)/i;

  // Links in an answer lead outside the app, and say so: a new browser tab (in
  // the desktop shell, the user's browser) with no way back to this page. A
  // link to anything else (this site's own pages, other schemes) is its text only.
  function markOutsideLinks(fragment) {
    fragment.querySelectorAll('a').forEach(function (link) {
      const address = (link.getAttribute('href') || '').trim();
      if (!OUTSIDE_LINK.test(address)) {
        link.replaceWith.apply(link, Array.from(link.childNodes));
        return;
      }
      link.setAttribute('target', '_blank');
      link.setAttribute('rel', 'noopener noreferrer');
      link.className = 'answer-outside-link';
      link.title = T('在浏览器中打开：', 'Opens in your browser: ') + address;
      const mark = document.createElement('span');
      mark.className = 'answer-outside-mark';
      mark.textContent = ' ↗';
      mark.setAttribute('aria-label', T('（外部链接）', '(outside link)'));
      link.appendChild(mark);
    });
  }

  // The page set's one Markdown path (answer-markdown.js), then the wall's own
  // marks on links and numbers.
  function answerFragment(text) {
    const shown = window.KavelText ? window.KavelText.showHiddenControls(text) : text;
    const fragment = window.KavelMarkdown.toFragment(shown);
    markOutsideLinks(fragment);
    stripOwnNumbers(fragment);
    return fragment;
  }

  // The style sheet numbers ordered items; a number the answer wrote itself
  // ("1. 检查" inside item 1) is taken off the item's first text.
  function stripOwnNumbers(container) {
    container.querySelectorAll('ol > li').forEach(function (item) {
      const walker = document.createTreeWalker(item, NodeFilter.SHOW_TEXT);
      let node = walker.nextNode();
      while (node && node.nodeValue.trim() === '') node = walker.nextNode();
      if (node && /^\s*\d+\.\s*/.test(node.nodeValue)) node.nodeValue = node.nodeValue.replace(/^\s*\d+\.\s*/, '');
    });
  }

  // ---- Layout -------------------------------------------------------------------

  function updateDisplayLayout(monitor) {
    const result = document.getElementById('result');
    const single = document.getElementById('result-content');
    const dual = document.getElementById('dual-result-content');
    if (!result) return;
    const anyActive = monitor.activeFunctions.analyze || monitor.activeFunctions.suggest;
    const both = monitor.activeFunctions.analyze && monitor.activeFunctions.suggest;
    result.classList.toggle('hidden', !anyActive);
    if (single) single.classList.toggle('hidden', both);
    if (dual) dual.classList.toggle('hidden', !both);
  }

  // The report area lies below the charts, far from the buttons: it is brought
  // into view where the answer is about to appear (the button shows the progress).
  function bringIntoView(area) {
    if (typeof area.scrollIntoView !== 'function') return;
    const reduced = window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
    area.scrollIntoView({ behavior: reduced ? 'auto' : 'smooth', block: 'start' });
  }

  function clearBodies() {
    ['result-content', 'analysis-content', 'suggestion-content'].forEach(function (id) {
      const body = document.getElementById(id);
      if (body) body.replaceChildren();
    });
  }

  function restoreButton(kind) {
    utils.setButtonState(BUTTON_IDS[kind], false, config.aiButtons[kind][utils.english ? 'en' : 'zh']);
  }

  // ---- The streamed call -----------------------------------------------------------

  function proxyClient() {
    const client = window.AIProxy;
    if (!client) return null;
    if (typeof client.callAlibabaStream === 'function' || typeof client.callDeepSeekStream === 'function') return client;
    return null;
  }

  function safeStreamingCall(monitor, type, messages, targetElement) {
    const stampKey = STAMP_KEYS[type];
    const stamp = Date.now();
    monitor[stampKey] = stamp;
    const isCurrent = function () { return monitor[stampKey] === stamp; };
    const abort = typeof AbortController === 'function' ? new AbortController() : null;
    monitor.aiAborts = monitor.aiAborts || {};
    monitor.aiAborts[type] = abort;

    return new Promise(function (resolve, reject) {
      let finished = false;
      const view = window.SCADAAnswerView.into(targetElement, answerFragment);
      const timer = setTimeout(function () {
        if (finished || !isCurrent()) return;
        finished = true;
        view.cancel();
        if (abort) abort.abort();
        targetElement.innerHTML = '<p class="ai-timeout">' + T('请求超时，请重试', 'Request timed out.') + '</p>';
        reject(new Error(T('请求超时', 'Request timed out')));
      }, config.aiRequestTimeout);

      let received = '';
      function onPiece(delta, fullText) {
        if (!isCurrent()) return view.cancel();
        received = typeof fullText === 'string' ? fullText : received + String(delta || '');
        view.update(received);
      }

      function settle(outcome, succeeded) {
        clearTimeout(timer);
        if (finished || !isCurrent()) return view.cancel();
        finished = true;
        if (succeeded) view.flush();
        else view.cancel();
        outcome();
      }

      const client = window.AIProxy;
      let call;
      try {
        if (typeof client.callAlibabaStream === 'function') {
          const qwen = window.APP_CONFIG && window.APP_CONFIG.alibaba;
          call = client.callAlibabaStream(messages, { model: (qwen && qwen.model) || 'qwen-turbo', temperature: 0.3 },
            onPiece, abort ? abort.signal : undefined);
        } else {
          call = client.callDeepSeekStream(messages, { model: 'deepseek-chat', temperature: 0.3 },
            onPiece, abort ? abort.signal : undefined);
        }
      } catch (error) {
        call = Promise.reject(error);
      }
      Promise.resolve(call).then(function (result) {
        // The client answers log-in and membership refusals with a result record.
        const refused = !!(result && result.success === false);
        settle(function () {
          if (refused) reject(new Error(result.error || result.message || 'AI'));
          else resolve(result);
        }, !refused);
      }, function (error) {
        settle(function () { reject(error); }, false);
      });
    });
  }

  // ---- The two requests ------------------------------------------------------------

  async function request(monitor, kind) {
    if (monitor.aiBusy) {
      utils.showModal(T('提示', 'Notice'), T('AI功能忙，请等待当前操作完成', 'AI is busy.'));
      return;
    }
    const now = Date.now();
    if (now - (monitor.lastRequestTime[kind] || 0) < config.requestDebounce) return;
    monitor.lastRequestTime[kind] = now;
    monitor.aiBusy = true;

    if (!proxyClient()) {
      monitor.aiBusy = false;
      utils.showModal(T('提示', 'Notice'), T('AI服务正在加载中，请稍候再试...', 'AI service loading.'));
      return;
    }

    const texts = KIND_TEXTS[kind];
    const other = kind === 'analyze' ? 'suggest' : 'analyze';
    utils.setButtonState(BUTTON_IDS[kind], true, texts.busy, 'fas fa-spinner fa-spin');
    monitor.requestStates[kind] = 'loading';
    let body = null;
    try {
      const result = document.getElementById('result');
      body = document.getElementById('result-content');
      if (!result || !body) throw new Error(T('分析结果区域未找到', 'Result area not found'));
      clearBodies();
      monitor.activeFunctions[kind] = true;
      monitor.activeFunctions[other] = false;
      updateDisplayLayout(monitor);

      const indicator = document.createElement('div');
      indicator.className = 'streaming-indicator';
      indicator.textContent = texts.indicator;
      body.appendChild(indicator);
      bringIntoView(result);

      const prompt = buildPrompt(kind, monitor.data, monitor.currentScene);
      await safeStreamingCall(monitor, kind, [{ role: 'user', content: prompt }], body);
      monitor.requestStates[kind] = 'completed';
    } catch (error) {
      monitor.requestStates[kind] = 'error';
      if (body) {
        const line = document.createElement('p');
        line.className = 'ai-error';
        line.textContent = texts.failed + ': ' + (error && error.message ? error.message : String(error));
        body.replaceChildren(line);
      }
    } finally {
      monitor.aiBusy = false;
      restoreButton(kind);
    }
  }

  function resetAnalysisDisplay(monitor) {
    monitor.aiBusy = false;
    const later = Date.now() + 1000;
    monitor.currentAnalyzeCall = later;
    monitor.currentSuggestCall = later;
    Object.keys(monitor.aiAborts || {}).forEach(function (kind) {
      const abort = monitor.aiAborts[kind];
      if (abort) abort.abort();
    });
    monitor.aiAborts = {};
    restoreButton('analyze');
    restoreButton('suggest');
    monitor.activeFunctions.analyze = false;
    monitor.activeFunctions.suggest = false;
    clearBodies();
    updateDisplayLayout(monitor);
    monitor.requestStates.analyze = 'idle';
    monitor.requestStates.suggest = 'idle';
  }

  window.SCADAAI = {
    telemetryBlock: telemetryBlock,
    buildPrompt: buildPrompt,
    answerFragment: answerFragment,
    safeStreamingCall: safeStreamingCall,
    updateDisplayLayout: updateDisplayLayout,
    resetAnalysisDisplay: resetAnalysisDisplay,
    analyzeWater: function (monitor) { return request(monitor, 'analyze'); },
    getSuggestions: function (monitor) { return request(monitor, 'suggest'); },
  };
})();
