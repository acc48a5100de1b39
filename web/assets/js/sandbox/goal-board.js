/*
 * The sandbox's goal board: judges the plant against one of three goals,
 * lists its status, plan, success definition and log, and corrects the plant
 * by hand ("一键优化") or, when critical, by itself at most once per cool-down.
 *
 * Plain script; publishes PowerLab.goalBoard. Needs PowerLab.tariff and
 * PowerLab.model. createState() makes the board's own state (its record is
 * published as window.opcGoalSystem); create(page) takes the running page
 * (page.js).
 */
(function () {
  'use strict';

  var lab = window.PowerLab;
  var tariff = lab.tariff;
  var model = lab.model;

  var OPC_GOALS = [
    { title: '日综合电费控本', targetValue: 50, unit: '元', metric: 'dailyCost', mode: 'lte' },
    { title: '市电净负荷削峰', targetValue: 800, unit: 'W', metric: 'netLoad', mode: 'le' },
    { title: '绿电自给率', targetValue: 40, unit: '%', metric: 'selfRatio', mode: 'ge' }
  ];
  var OPC_COOLDOWN_MS = 8000;
  var OPC_MAX_PLAN = 5;
  var OPC_MAX_LOGS = 8;
  var OPC_AGENT_LINE = '[企业经营智能体]：正在优化当前负载结构以符合成功定义。';
  var PLAN_ADD_PV = '投放/开启分布式光伏，利用正午倒灌';

  // `goalIndex`: the goal shown; `cooldownUntil`: no automatic correction before this time
  // (ms); `holdAutoCorrection`: set while a correction's own refresh runs; `system`: the record.
  function createState() {
    return {
      goalIndex: 0,
      cooldownUntil: 0,
      holdAutoCorrection: false,
      system: {
        goal: Object.assign({}, OPC_GOALS[0]),
        currentStatus: { value: 0, powerLoad: 0, powerGen: 0, dailyCost: 0, netLoad: 0, selfRatio: 0, lastUpdated: null },
        executionPlan: ['等待沙盒拓扑数据…'],
        successCriteria: { condition: false, threshold: OPC_GOALS[0].targetValue, description: '' },
        detectionLogs: [],
        evaluated: false
      }
    };
  }

  function isAtLeastGoal(goal) {
    return goal.mode === 'ge';
  }

  function goalPassed(goal, value) {
    return isAtLeastGoal(goal) ? value >= goal.targetValue : value <= goal.targetValue;
  }

  function firstOnDevice(plant, kind) {
    return plant.devices.filter(function (d) { return d.type === kind && d.isOn; })[0] || null;
  }

  // What the board says about the plant: log lines and plan steps, in the board's order.
  function judgePlant(plant, goal, status, passed) {
    var logs = [];
    var plan = [];
    var W = function (n) { return n.toFixed(0); };
    var breaker = plant.breakerState;
    if (breaker === 'tripped') {
      logs.push('[Critical] 总变压器过载跳闸，拓扑未达成功定义');
      plan.push('提高安全电流阈值，或关停一台冷链/流水线', '尖峰时段开启 BESS 放电削峰');
    } else if (breaker === 'off') {
      logs.push('[Warn] 主动关闸，产线未送电');
      plan.push('点击总进电变压器合闸送电');
    } else {
      logs.push('[Info] 净负荷 ' + W(status.netLoad) + 'W · 供给 ' + W(status.powerGen) + 'W · 日费 ¥' + status.dailyCost.toFixed(2));
    }

    if (goal.metric === 'dailyCost' && status.dailyCost > goal.targetValue) {
      logs.push('[Critical] 日电费超标 ¥' + (status.dailyCost - goal.targetValue).toFixed(2));
      plan.push('将时间轴拉至谷时，确认 BESS 进入充电蓄能', '尖/峰时段保持光伏与 BESS 放电在线', '降低冷链内阻对应功率（或短时关机）');
    } else if (goal.metric === 'netLoad' && status.value > goal.targetValue) {
      logs.push('[Critical] 净负荷超标 ' + W(status.value - goal.targetValue) + 'W');
      plan.push(PLAN_ADD_PV, '峰/尖时段启用 BESS 放电', '错峰关闭部分车间流水线');
    } else if (goal.metric === 'selfRatio' && status.selfRatio < goal.targetValue) {
      logs.push('[Critical] 绿电自给率仅 ' + status.selfRatio.toFixed(1) + '%，低于 ' + goal.targetValue + '%');
      plan.push('增加光伏峰值功率或再投一块光伏', '减少纯负载设备同时运行数量');
    }

    if (!firstOnDevice(plant, 'solar')) {
      logs.push('[Warn] 拓扑缺少在线光伏，逆向潮流未启用');
      if (plan.indexOf(PLAN_ADD_PV) === -1) plan.push('部署分布式光伏以提升内部供给');
    }
    var storage = firstOnDevice(plant, 'bess');
    if (!storage) {
      logs.push('[Warn] 无在线 BESS，无法削峰填谷');
      plan.push('投放储能系统并保持接入拓扑');
    }
    var periodType = tariff.getPriceInfo(plant.currentHour).type;
    if ((periodType === '尖' || periodType === '峰') && storage && storage.power <= 0) {
      logs.push('[Warn] 尖/峰时段 BESS 未放电');
      plan.push('检查 BESS 开关；尖峰应自动放电');
    }
    if (passed && breaker === 'on') {
      logs.push('[OK] 已满足当前成功定义');
      if (plan.length === 0) plan.push('保持当前拓扑与时段策略，持续监测');
    }
    if (plan.length === 0) plan.push('拓扑健康，无需额外动作');
    return { logs: logs, plan: plan };
  }

  function statusValueText(goal, value) {
    if (goal.metric === 'dailyCost') return '¥ ' + value.toFixed(2);
    return value.toFixed(goal.metric === 'netLoad' ? 0 : 1) + ' ' + goal.unit;
  }

  function logColour(line) {
    if (line.indexOf('[Critical]') !== -1) return '#f87171';
    if (line.indexOf('[OK]') !== -1) return '#4ade80';
    return '#a3a3a3';
  }

  function setBadge(text, background, colour) {
    var badge = document.getElementById('opcStatusBadge');
    badge.textContent = text;
    badge.style.background = background;
    badge.style.color = colour;
  }

  function appendBold(parent, text, colour) {
    var b = document.createElement('b');
    b.textContent = text;
    if (colour) b.style.color = colour;
    parent.appendChild(b);
  }

  function create(page) {
    var plant = page.plant;
    var state = page.goals;
    var board = state.system;

    function hasCriticalLog() {
      return board.detectionLogs.some(function (line) { return line.indexOf('[Critical]') !== -1; });
    }

    function updateOPCMetrics(metrics) {
      var goal = board.goal;
      var denominator = metrics.totalLoad + metrics.totalGen;
      var selfRatio = denominator > 0 ? metrics.totalGen / denominator * 100 : 0;
      var values = { dailyCost: metrics.dailyCost, netLoad: Math.max(0, metrics.netLoad), selfRatio: selfRatio };
      var status = {
        value: values[goal.metric],
        powerLoad: metrics.totalLoad,
        powerGen: metrics.totalGen,
        dailyCost: metrics.dailyCost,
        netLoad: metrics.netLoad,
        selfRatio: selfRatio,
        lastUpdated: new Date().toISOString()
      };
      var passed = goalPassed(goal, status.value);
      board.currentStatus = status;
      board.successCriteria = {
        condition: passed && plant.breakerState === 'on',
        threshold: goal.targetValue,
        description: '要求 ' + goal.metric + (isAtLeastGoal(goal) ? ' ≥ ' : ' ≤ ') + goal.targetValue + goal.unit
      };
      var verdict = judgePlant(plant, goal, status, passed);
      board.executionPlan = verdict.plan.slice(0, OPC_MAX_PLAN);
      board.detectionLogs = verdict.logs.slice(-OPC_MAX_LOGS);
      board.evaluated = true;
      scheduleAutoCorrection(goal, status);
    }

    // A critical plant is corrected by itself at most once per cool-down, after the present refresh.
    function scheduleAutoCorrection(goal, status) {
      if (!hasCriticalLog() || state.holdAutoCorrection || Date.now() <= state.cooldownUntil) return;
      var costRunaway = goal.metric === 'dailyCost' && status.dailyCost > 1.5 * goal.targetValue;
      if (plant.breakerState !== 'tripped' && !costRunaway) return;
      console.log(OPC_AGENT_LINE);
      state.cooldownUntil = Date.now() + OPC_COOLDOWN_MS;
      setTimeout(function () { autoOptimize({ silent: true }); }, 0);
    }

    function renderOPCPanel() {
      var goal = board.goal;
      var status = board.currentStatus;
      var ok = board.successCriteria.condition;
      var critical = hasCriticalLog();
      var panel = document.getElementById('opcPanel');
      panel.classList.toggle('success', ok);
      panel.classList.toggle('critical', !ok && critical);
      if (!board.evaluated) setBadge('评估中', '#404040', '#fff');
      else if (ok) setBadge('已达标', 'var(--success-color)', '#0a0a0a');
      else if (critical) setBadge('未达标', 'var(--danger-color)', '#fff');
      else setBadge('观察中', '#404040', '#fff');

      var goalText = document.getElementById('opcGoalText');
      goalText.replaceChildren();
      appendBold(goalText, goal.title);
      goalText.appendChild(document.createElement('br'));
      goalText.appendChild(document.createTextNode('阈值：' + goal.targetValue + ' ' + goal.unit +
        (isAtLeastGoal(goal) ? '（越高越好）' : '（越低越好）')));

      var statusText = document.getElementById('opcStatusText');
      statusText.replaceChildren(document.createTextNode('当前：'));
      appendBold(statusText, statusValueText(goal, status.value));
      statusText.appendChild(document.createElement('br'));
      statusText.appendChild(document.createTextNode('负载 ' + status.powerLoad.toFixed(0) + 'W · 供给 ' +
        status.powerGen.toFixed(0) + 'W · 净负荷 ' + status.netLoad.toFixed(0) + 'W'));

      var plan = document.getElementById('opcPlanList');
      plan.replaceChildren.apply(plan, board.executionPlan.map(function (step) {
        var li = document.createElement('li');
        li.textContent = step;
        return li;
      }));

      var success = document.getElementById('opcSuccessText');
      success.replaceChildren(document.createTextNode(board.successCriteria.description), document.createElement('br'),
        document.createTextNode('判定：'));
      appendBold(success, ok ? 'PASS' : 'FAIL', ok ? 'var(--success-color)' : 'var(--warning-color)');
      var updated = document.createElement('div');
      updated.className = 'opc-small';
      updated.textContent = '更新 ' + (status.lastUpdated ? new Date(status.lastUpdated).toLocaleTimeString() : '—');
      success.appendChild(updated);

      var logs = document.getElementById('opcDetectLogs');
      if (board.detectionLogs.length === 0) {
        logs.textContent = '—';
      } else {
        logs.replaceChildren.apply(logs, board.detectionLogs.map(function (line) {
          var div = document.createElement('div');
          div.textContent = line;
          div.style.color = logColour(line);
          return div;
        }));
      }
    }

    function cycleOPCGoal() {
      state.goalIndex = (state.goalIndex + 1) % OPC_GOALS.length;
      board.goal = Object.assign({}, OPC_GOALS[state.goalIndex]);
      board.successCriteria.threshold = board.goal.targetValue;
      page.refresh();
      page.toast('🎯 目标切换：' + board.goal.title);
    }

    function ensureOPCDevice(type) {
      var device = plant.devices.filter(function (d) { return d.type === type; })[0];
      if (!device) {
        device = model.createDevice(plant, type,
          260 + Math.random() * Math.max(80, page.view.viewW - 420),
          140 + Math.random() * Math.max(60, page.view.viewH - 300));
        plant.devices.push(device);
      }
      device.isOn = true;
      return device;
    }

    function moveClockTo(hour) {
      /** @type {HTMLInputElement} */ (document.getElementById('slideTimeAxis')).value = String(hour);
      page.controls.applyClock(hour);
    }

    function closeBreakerForCorrection() {
      if (plant.maxCurrent < 60) {
        plant.maxCurrent = 60;
        /** @type {HTMLInputElement} */ (document.getElementById('slideCurrentLimit')).value = '60';
        document.getElementById('lblCurrentLimit').textContent = '60 A';
      }
      plant.breakerState = 'on';
      page.controls.updateBreakerBanner();
    }

    function correctForCostOrPeak() {
      plant.devices.forEach(function (device) {
        if (device.type === 'cold' && device.resistance < 40) device.resistance = 48;
        if (device.isProducer && device.fixedGenPower < 1500) device.fixedGenPower = 1800;
        if (device.isStorage && device.chargePower < 1800) device.chargePower = 2000;
      });
      if (plant.currentHour < 19) moveClockTo(20);
    }

    function correctForSelfSupply() {
      plant.devices.forEach(function (device) {
        if (device.isLoad) device.isOn = false;
        if (device.isProducer) {
          device.isOn = true;
          device.fixedGenPower = Math.max(device.fixedGenPower, 2000);
        }
      });
      moveClockTo(12);
    }

    function autoOptimize(opts) {
      console.log(OPC_AGENT_LINE);
      if (model.isPowerCut(plant)) closeBreakerForCorrection();
      ensureOPCDevice('solar');
      ensureOPCDevice('bess');
      if (board.goal.metric === 'selfRatio') correctForSelfSupply();
      else correctForCostOrPeak();
      state.holdAutoCorrection = true;
      try {
        page.refresh({ rebuildCalc: true });
        if (plant.selectedDevice) page.controls.showSelectedPanel();
      } finally {
        state.holdAutoCorrection = false;
      }
      if (!(opts && opts.silent)) page.toast('⚡ 经营看板已纠偏（' + board.goal.title + '）');
    }

    return {
      updateOPCMetrics: updateOPCMetrics,
      renderOPCPanel: renderOPCPanel,
      cycleOPCGoal: cycleOPCGoal,
      ensureOPCDevice: ensureOPCDevice,
      autoOptimize: autoOptimize
    };
  }

  lab.goalBoard = { OPC_GOALS: OPC_GOALS, createState: createState, create: create };
})();
