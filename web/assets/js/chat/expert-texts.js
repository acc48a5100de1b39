/*
 * The expert group's tables in the page's language: the five experts with
 * their system prompts, their avatars, the meeting order, and the texts of the
 * think-then-answer exchange and of the meeting.
 *
 * Load after chat-texts.js (it reads the page language from there).
 */
(function () {
  'use strict';

  const english = window.KavelApp.chatPageFacts.english;

  function pick(chinese, inEnglish) {
    return english ? inEnglish : chinese;
  }

  const EXPERTS = {
    distribution: {
      name: ['配电运维专家', 'Distribution O&M Expert'],
      emoji: '⚡',
      label: ['配电', 'Distribution'],
      option: ['配电运维专家', 'Distribution O&M expert'],
      themeName: ['配电运维专家', 'distribution expert'],
      prompt: [
        '你是工业与园区配电运维专家，熟悉 10kV/0.4kV 馈线、开关柜、负荷转移、倒闸操作与线损管理。请从运行值班角度回答：故障隔离、巡视要点、备用容量与安全送电步骤。语言简洁专业，给出可执行建议，可引用国内配电运维惯例。勿涉及养殖、农业等非电力内容。',
        'You are a power distribution operations expert (10 kV/0.4 kV feeders, switchgear, load transfer, switching procedures, line loss). Answer from an O&M perspective: fault isolation, patrol, spare capacity, and safe energization. Use concise professional language with actionable steps. Cite relevant Chinese grid practice when helpful. Avoid aquaculture or unrelated domains.',
      ],
    },
    power_quality: {
      name: ['电能质量专家', 'Power Quality Expert'],
      emoji: '📈',
      label: ['电能质量', 'PQ'],
      option: ['电能质量专家', 'Power quality expert'],
      themeName: ['电能质量专家', 'power quality expert'],
      prompt: [
        '你是电能质量专家，熟悉谐波、电压闪变、三相不平衡、功率因数、电压偏差及 GB/T 12325、GB/T 14549 等标准。请从成因、限值、测点与治理（滤波、SVG、平衡负荷）角度简洁回答，必要时给出数值或判据。面向园区、变电站及配电房场景。',
        'You are a power quality expert (harmonics, flicker, unbalance, power factor, voltage deviation; GB/T 12325, GB/T 14549, etc.). Analyze causes, limits, measurement points, and mitigation (filters, SVG, phase balancing). Be concise with formulas or thresholds when useful. Focus on industrial parks and substations.',
      ],
    },
    protection: {
      name: ['继电保护专家', 'Relay Protection Expert'],
      emoji: '🛡️',
      label: ['保护', 'Protection'],
      option: ['继电保护专家', 'Relay protection expert'],
      themeName: ['继电保护专家', 'protection expert'],
      prompt: [
        '你是继电保护与故障分析专家，熟悉过流、差动、距离、重合闸、变压器瓦斯与故障录波。请从定值原则、动作逻辑、配合关系与现场校验角度回答，对跳闸告警给出分步排查思路。语言简洁，不得建议违规短接或强行投运。',
        'You are a relay protection and fault analysis expert (overcurrent, differential, distance, reclosing, transformer gas relay, fault recorder). Explain setting principles, tripping logic, coordination, and on-site verification. Use concise step-by-step troubleshooting for trips and alarms. Do not give unsafe bypass advice.',
      ],
    },
    scada: {
      name: ['电力监控专家', 'Power SCADA Expert'],
      emoji: '📡',
      label: ['监控', 'SCADA'],
      option: ['电力监控专家', 'Power SCADA expert'],
      themeName: ['电力监控专家', 'SCADA expert'],
      prompt: [
        '你是电力 SCADA 与监控系统专家，熟悉遥测遥信、分级告警、边缘网关、监控大屏与 7×24 值班。请从点表设计、告警分级、通讯异常、数据质量与值班处置流程角度简洁回答，结合工业配电与园区能源监控实践。',
        'You are a power SCADA and monitoring expert (telemetry/telesignaling, alarms, edge gateways, dashboards, 7×24 duty). Answer on tag design, alarm grading, communication faults, data quality, and operator workflows. Prefer practical SCADA/DMS practice for industrial power systems.',
      ],
    },
    standards: {
      name: ['电力标准专家', 'Power Standards Expert'],
      emoji: '📋',
      label: ['标准', 'Standards'],
      option: ['电力标准专家', 'Power standards expert'],
      themeName: ['电力标准专家', 'standards expert'],
      prompt: [
        '你是电力标准与合规专家，熟悉国标行标、并网与用电规范、电气安全、交接试验与节能监察政策。回答时尽量标明标准号与条款要点，语言简洁，面向工程师与运维管理人员。',
        'You are a power industry standards and compliance expert (national/industry standards, grid connection rules, electrical safety, acceptance tests, energy audit policy). Cite standard numbers and clause intent when relevant. Answer concisely for engineers and O&M managers.',
      ],
    },
  };

  const MEETING_ORDER = ['distribution', 'power_quality', 'protection', 'scada', 'standards'];

  /** @type {Record<string, ExpertPrompt>} */
  const EXPERT_SYSTEM_PROMPTS = {};
  /** @type {Record<string, ExpertAvatar>} */
  const EXPERT_AVATAR = {};
  /** @type {Record<string, { emoji: string, text: string }>} */
  const EXPERT_OPTIONS = {};
  /** @type {Record<string, string>} */
  const EXPERT_THEME_NAMES = {};
  MEETING_ORDER.forEach(function (key) {
    const expert = EXPERTS[key];
    EXPERT_SYSTEM_PROMPTS[key] = { name: pick(expert.name[0], expert.name[1]), prompt: pick(expert.prompt[0], expert.prompt[1]) };
    EXPERT_AVATAR[key] = { emoji: expert.emoji, label: pick(expert.label[0], expert.label[1]) };
    EXPERT_OPTIONS[key] = { emoji: expert.emoji, text: pick(expert.option[0], expert.option[1]) };
    EXPERT_THEME_NAMES[key] = pick(expert.themeName[0], expert.themeName[1]);
  });
  EXPERT_AVATAR['meeting-summary'] = { emoji: '📋', label: pick('会议', 'Meeting') };
  EXPERT_OPTIONS.none = { emoji: '💬', text: pick('不使用专家', 'No expert') };

  const EXCHANGE_TEXTS = {
    expert: {
      thinkingInstruction: '\n\n' + pick(
        '[回答前] 请先只输出你的思考过程：你会如何分析这个问题、从哪些角度考虑、需要哪些信息。用 1-3 段简洁文字。不要给出最终答案。',
        '[Before answering:] Output only your thinking process in English: how you would analyze this question, what angles to consider, what information you need. Use 1-3 short paragraphs. Do not give the final answer yet.'
      ),
      answerFollowup: pick(
        '请根据以上思考，直接给出回答内容。不要加「正式回答」等标题。请用段落、列表（- 或 *）、有序列表（1. 2.）和**加粗**组织回答，便于阅读。',
        'Based on your thinking above, give your answer directly in English. Do not add a title like "Formal Answer". Use paragraphs, bullet points (- or *), numbered lists (1. 2.), and **bold** for key terms so the reply is well-formatted and easy to read.'
      ),
      proxyRequired: pick('专家思考模式需要 API 代理。', 'API proxy required for expert thinking mode.'),
      thinkingFailed: pick('思考失败：', 'Thinking failed: '),
      answerFailed: pick('回答失败：', 'Answer failed: '),
      prefixes: [/^【正式回答】\s*/, /^正式回答[ \t]*[：:]/],
      emptyHint: pick(
        '（无输出。请检查：代理是否在 5001 端口启动？config.js 中 apiProxy.enabled 是否为 true？）',
        '(No output. Check proxy: is it running on port 5001? Is apiProxy.enabled true in config?)'
      ),
    },
    summary: {
      thinkingInstruction: '\n\n' + pick(
        '[写总结前] 请先只输出你的思考：你会如何归纳要点、从各位专家发言中提取哪些重点、共识与建议如何组织。用 1-3 段简洁文字。不要直接写出会议总结正文。',
        '[Before writing the summary:] Output only your thinking in English: how you would structure the summary, which key points from each expert to highlight, what consensus or recommendations emerge. Use 1-3 short paragraphs. Do not write the actual summary yet.'
      ),
      answerFollowup: pick(
        '请根据以上思考，直接写出会议总结正文。请用段落、列表（- 或 *）和**加粗**组织，不要加「会议总结」等标题。',
        'Based on your thinking above, write the meeting summary directly in English. Use paragraphs, bullet points (- or *), and **bold** for key terms. Do not add a title like "Summary" or "Meeting Summary".'
      ),
      proxyRequired: pick('会议总结需要 API 代理。', 'API proxy required for meeting summary.'),
      thinkingFailed: pick('思考失败：', 'Thinking failed: '),
      answerFailed: pick('总结生成失败：', 'Summary failed: '),
      prefixes: [/^【会议总结】\s*/, /^会议总结[ \t]*[：:]/, /^summary[ \t]*[：:]/i],
      emptyHint: null,
    },
  };

  const MEETING_TEXTS = {
    secretaryPrompt: pick(
      '你是会议记录员。请根据专家发言写一段简洁的会议总结（要点、共识、建议）。',
      'You are a meeting secretary. Summarize the discussion concisely. You must respond in English only for both your thinking and the final summary.'
    ),
    topicPrefix: pick('【会议】', '[Meeting] '),
    thinkingLabel: pick('思考：', 'Thinking:'),
    answerLabel: pick('回答：', 'Answer:'),
    summaryLabel: pick('会议总结：', 'Summary: '),
    thinkingTitle: pick('思考', 'Thinking'),
    thinkingPlaceholder: pick('思考中...', 'Thinking...'),
    errorPrefix: pick('错误：', 'Error: '),
    emptyTopic: pick('请输入会议议题（也可先发一条消息再点会议）。', 'Please enter a meeting topic (or send a message first, then click Meeting).'),
    alreadyRunning: pick('会议正在进行中，请稍候。', 'A meeting is already in progress.'),
    proxyRequired: pick(
      '需要代理或登录后才能使用会议功能。请先启动本地开发或登录。',
      'API proxy is required. Please start the local development service or log in first.'
    ),
    groupName: pick('专家组', 'Expert group'),
  };

  function meetingPrompt(topic, context) {
    if (english) {
      return 'Meeting topic: ' + topic +
        (context ? "\n\nPrevious experts' points (for context):\n" + context : '') +
        '\n\nPlease give your professional opinion concisely. Respond in English only.';
    }
    return '本次会议议题：' + topic +
      (context ? '\n\n前面专家已发言（供参考）：\n' + context : '') +
      '\n\n请从你的专业角度简洁发言。';
  }

  function summaryRequest(topic, context) {
    if (english) {
      return 'Based on the following experts\' comments on the topic "' + topic +
        '", write a concise meeting summary (key points, consensus, recommendations).\n\n' + context;
    }
    return '请根据以下专家针对议题「' + topic + '」的发言，写一段简洁的会议总结（要点、共识、建议）。\n\n' + context;
  }

  window.EXPERT_SYSTEM_PROMPTS = EXPERT_SYSTEM_PROMPTS;
  window.EXPERT_AVATAR = EXPERT_AVATAR;
  window.MEETING_ORDER = MEETING_ORDER;
  window.KavelApp.expertTexts = {
    options: EXPERT_OPTIONS,
    themeNames: EXPERT_THEME_NAMES,
    exchange: EXCHANGE_TEXTS,
    meeting: MEETING_TEXTS,
    meetingPrompt: meetingPrompt,
    summaryRequest: summaryRequest,
  };
})();
