/*
 * Stand-in AI client for the SCADA wall, installed only when the AI proxy
 * client failed to load: it offers the streaming DeepSeek call alone, answers
 * at once with a finished result and then types a canned analysis or
 * suggestion text, one character every 20 ms, so the wall stays usable.
 *
 * Load after the SCADA scripts (the page's language is read from SCADAUtils
 * when present, else from the document).
 */
(function () {
  'use strict';

  if (window.AIProxy) return;

  const TYPE_INTERVAL_MS = 20;
  const english = (document.documentElement.getAttribute('lang') || '').indexOf('en') === 0;

  function pick(probability, first, second) {
    return Math.random() < probability ? first : second;
  }

  function wholeNumber(from, to) {
    return from + Math.floor(Math.random() * (to - from + 1));
  }

  function analysisText() {
    const score = wholeNumber(75, 94);
    if (english) {
      return [
        '### Overall power quality',
        'Site SCADA telemetry is ' + pick(0.8, 'good', 'needs attention') + ', score ~' + score + '/100.',
        '',
        '### Main risks',
        '1. ' + pick(0.7, 'THD slightly elevated', 'Phase unbalance near limit') + ' — review nonlinear loads',
        '2. Power factor ' + pick(0.5, 'acceptable', 'below 0.95 target') + ' — tune cap/SVG at peak',
        '3. Cable/bus temp ' + pick(0.3, 'normal', 'slightly high') + ' — IR scan recommended',
        '',
        '### Recommendations',
        '1. Immediate: verify cap/SVG strategy; watch alert panel every 2h',
        '2. Short-term: PQ recorder re-test within 24h',
        '3. Long-term: maintain SCADA trend baseline after load changes',
      ].join('\n');
    }
    return [
      '### 电能质量整体评估',
      '当前站点 SCADA 遥测整体处于' + pick(0.8, '良好', '需关注') + '水平，综合评分约 ' + score + ' 分。',
      '',
      '### 主要风险点',
      '1. ' + pick(0.7, '谐波 THD 略升', '三相不平衡度接近临界') + '，需关注非线性负荷与单相负载分布',
      '2. 功率因数' + pick(0.5, '处于可接受范围', '略低于目标 0.95') + '，峰段可优化无功补偿',
      '3. 线缆/母线温度' + pick(0.3, '正常', '略高') + '，建议加强红外测温',
      '',
      '### 运维建议',
      '1. 立即：复核 SVG/电容投切策略，每 2 小时关注告警面板',
      '2. 短期：24 小时内完成电能质量录波复测',
      '3. 长期：建立 SCADA 趋势基线，重大负荷变更后复测',
    ].join('\n');
  }

  function suggestionText() {
    if (english) {
      return [
        '### Immediate actions',
        '1. ' + pick(0.5, 'Enable reactive compensation', 'Review harmonic filters') + ' for PF/THD targets',
        '2. IR scan on warm busbar joints',
        '3. Rebalance three-phase loads if needed',
        '',
        '### Long-term',
        '1. Export SCADA trends weekly for PQ archive',
        '2. Update harmonic plan when nonlinear load grows',
        '3. Cross-check with power analysis page monthly',
        '',
        '### Expected results',
        '- Immediate: key metrics back in band within 2–6h',
        '- Short-term: fewer alerts within 24h',
        '- Long-term: stable O&M baseline in 1–2 weeks',
      ].join('\n');
    }
    return [
      '### 立即需要采取的措施',
      '1. ' + pick(0.5, '检查并投入无功补偿装置', '排查谐波源并评估滤波需求') + '，确保 PF/THD 回到目标区间',
      '2. 对偏高温升的母线接头进行红外测温',
      '3. 核对三相负荷分配，必要时做负荷转移',
      '',
      '### 长期改进建议',
      '1. 每周导出 SCADA 趋势数据，建立 PQ 档案',
      '2. 非线性负荷增加时同步更新谐波治理方案',
      '3. 与电力分析页联动，定期做人工+AI 联合诊断',
      '',
      '### 预期效果和时间',
      '- 立即措施：2–6 小时内关键指标恢复至正常带',
      '- 短期措施：24 小时内告警次数明显下降',
      '- 长期措施：1–2 周内形成稳定运维基线',
    ].join('\n');
  }

  function asksForAnalysis(messages) {
    const first = String((messages && messages[0] && messages[0].content) || '');
    if (first.indexOf('SCADA') === -1) return false;
    const markers = ['电能质量', 'power quality', 'PQ'].concat(english ? ['Overall PQ', '运维工程师'] : []);
    return markers.some(function (marker) { return first.indexOf(marker) !== -1; });
  }

  function typeOut(text, onChunk) {
    let shown = 0;
    const timer = setInterval(function () {
      shown += 1;
      const sofar = text.slice(0, shown);
      if (typeof onChunk === 'function') onChunk(sofar, sofar);
      if (shown >= text.length) clearInterval(timer);
    }, TYPE_INTERVAL_MS);
  }

  // A stand-in: only the call the wall makes, marked so the wall can tell.
  window.AIProxy = /** @type {AIProxy} */ (/** @type {unknown} */ ({
    isFallback: true,
    callDeepSeekStream: function (messages, options, onChunk) {
      const text = asksForAnalysis(messages) ? analysisText() : suggestionText();
      typeOut(text, onChunk);
      return Promise.resolve({ content: text, done: true });
    },
  }));
  console.warn('AI 代理客户端未加载，使用内置演示回答');
})();
