// The goal board in jsdom with queued timers and a pinned clock: each goal's
// verdict on the default scene, the log lines and plan of a critical, an
// opened and a bare plant, the automatic correction after a cost runaway and
// after a trip, its 8 s cool-down, and the manual press under goal 3.
'use strict';

const { test, beforeEach, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const { openLab, keepOnly } = require('./lab-page');

const T0 = 1_800_000_000_000;
const AGENT_LINE = '[企业经营智能体]：正在优化当前负载结构以符合成功定义。';

let lab;
beforeEach(async () => {
  lab = await openLab({ manualTimers: true, now: T0 });
});
afterEach(() => lab.close());

const board = () => lab.run((L) => L.goals.system);
const badge = () => {
  const element = lab.document.getElementById('opcStatusBadge');
  return [element.textContent, element.style.background, element.style.color];
};
const panelClass = () => lab.document.getElementById('opcPanel').className.replace('section', '').trim();
const zeroDelayTimers = () => lab.page.timers.delays().filter((delay) => delay === 0).length;
const agentLines = () => lab.page.messages('log').filter((line) => line === AGENT_LINE).length;

test('the default scene passes each of the three goals', () => {
  const expected = [
    {
      title: '日综合电费控本',
      value: '43.97',
      status: '当前：¥ 43.97负载 3361W · 供给 2700W · 净负荷 661W',
      description: '要求 dailyCost ≤ 50元',
      goal: '日综合电费控本阈值：50 元（越低越好）',
    },
    {
      title: '市电净负荷削峰',
      value: '661.11',
      status: '当前：661 W负载 3361W · 供给 2700W · 净负荷 661W',
      description: '要求 netLoad ≤ 800W',
      goal: '市电净负荷削峰阈值：800 W（越低越好）',
    },
    {
      title: '绿电自给率',
      value: '44.55',
      status: '当前：44.5 %负载 3361W · 供给 2700W · 净负荷 661W',
      description: '要求 selfRatio ≥ 40%',
      goal: '绿电自给率阈值：40 %（越高越好）',
    },
  ];
  for (const [i, goal] of expected.entries()) {
    if (i > 0) {
      lab.run((L) => L.cycleOPCGoal());
      assert.equal(lab.text('toastBox'), '🎯 目标切换：' + goal.title);
    }
    const b = board();
    assert.equal(b.goal.title, goal.title);
    assert.equal(b.currentStatus.value.toFixed(2), goal.value);
    assert.deepEqual(b.successCriteria, {
      condition: true,
      threshold: b.goal.targetValue,
      description: goal.description,
    });
    assert.deepEqual(b.detectionLogs, ['[Info] 净负荷 661W · 供给 2700W · 日费 ¥43.97', '[OK] 已满足当前成功定义']);
    assert.deepEqual(b.executionPlan, ['保持当前拓扑与时段策略，持续监测']);
    assert.deepEqual(badge(), ['已达标', 'var(--success-color)', 'rgb(10, 10, 10)']);
    assert.equal(panelClass(), 'success');
    assert.equal(lab.text('opcGoalText'), goal.goal);
    assert.equal(lab.text('opcStatusText'), goal.status);
    assert.match(lab.text('opcSuccessText'), new RegExp('^' + goal.description + '判定：PASS更新 '));
    const logColours = Array.from(lab.document.querySelectorAll('#opcDetectLogs div'), (div) => div.style.color);
    assert.deepEqual(logColours, ['rgb(163, 163, 163)', 'rgb(74, 222, 128)']);
  }
  lab.run((L) => L.cycleOPCGoal());
  assert.equal(board().goal.title, '日综合电费控本', 'the goals cycle');
  assert.equal(zeroDelayTimers(), 0, 'nothing to correct');
});

test('380 V under goal 1: critical, one silent correction after the refresh, then 8 s of cool-down', () => {
  lab.page.timers.runPending();
  lab.run((L) => L.setVoltage(380));
  const b = board();
  assert.deepEqual(b.detectionLogs, [
    '[Info] 净负荷 4921W · 供给 2700W · 日费 ¥124.91',
    '[Critical] 日电费超标 ¥74.91',
  ]);
  assert.deepEqual(b.executionPlan, [
    '将时间轴拉至谷时，确认 BESS 进入充电蓄能',
    '尖/峰时段保持光伏与 BESS 放电在线',
    '降低冷链内阻对应功率（或短时关机）',
  ]);
  assert.deepEqual(badge().slice(0, 2), ['未达标', 'var(--danger-color)']);
  assert.equal(panelClass(), 'critical');
  assert.match(lab.text('opcSuccessText'), /判定：FAIL/);
  assert.equal(lab.document.querySelector('#opcDetectLogs div:last-child').style.color, 'rgb(248, 113, 113)');

  // Decided, not yet done: the correction waits for a zero-delay timer.
  assert.equal(zeroDelayTimers(), 1);
  assert.equal(agentLines(), 1);
  assert.equal(lab.goals.cooldownUntil, T0 + 8000);
  assert.equal(
    lab.run((L) => L.plant.devices[2].fixedGenPower),
    1200,
  );

  lab.page.timers.runPending();
  assert.equal(agentLines(), 2, 'the correction itself says so too');
  assert.deepEqual(
    lab.run((L) => L.plant.devices.map((d) => [d.resistance, d.fixedGenPower, d.chargePower])),
    [
      [36, 0, 0],
      [40, 0, 0],
      [0, 1800, 0],
      [0, 0, 2000],
    ],
  );
  assert.equal(lab.plant.currentHour, 20);
  assert.equal(lab.text('lblSimulationTime'), '20:00');
  assert.equal(lab.text('lblPriceBadge'), '尖价时段');
  assert.equal(lab.document.getElementById('slideTimeAxis').value, '20');
  assert.equal(lab.document.getElementById('electricityPrice').value, '1.50');
  assert.equal(lab.text('lblTotalCost'), '￥ 116.64');
  assert.equal(lab.text('toastBox'), '🔌 电压切换至 380V', 'a silent correction raises no toast');
  assert.match(board().detectionLogs[1], /^\[Critical\] 日电费超标 ¥66\.64$/);
  assert.equal(zeroDelayTimers(), 0, "the correction's own refresh does not ask for another");

  lab.clock.now = T0 + 8000;
  lab.run((L) => L.syncViews());
  assert.equal(zeroDelayTimers(), 0, 'still cooling down at 8 s');
  lab.clock.now = T0 + 8001;
  lab.run((L) => L.syncViews());
  assert.equal(zeroDelayTimers(), 1, 'past 8 s the next correction may come');
  assert.equal(agentLines(), 3);
});

test('a 15 A trip under goal 1 is closed again by the board: 60 A, freezer 48 Ω, PV 1800 W, storage 2000 W, 20:00', () => {
  lab.page.timers.runPending();
  lab.run((L) => {
    L.document.getElementById('slideCurrentLimit').value = 15;
    L.updateCurrentLimit('15');
  });
  assert.equal(lab.plant.breakerState, 'tripped');
  const b = board();
  // While the supply is cut the storage reads 0 W, so at the peak it counts as not discharging.
  assert.deepEqual(b.detectionLogs, ['[Critical] 总变压器过载跳闸，拓扑未达成功定义', '[Warn] 尖/峰时段 BESS 未放电']);
  assert.deepEqual(b.executionPlan, [
    '提高安全电流阈值，或关停一台冷链/流水线',
    '尖峰时段开启 BESS 放电削峰',
    '检查 BESS 开关；尖峰应自动放电',
  ]);
  assert.equal(b.successCriteria.condition, false, 'the bill passes but the breaker is not on');
  assert.equal(zeroDelayTimers(), 1);

  lab.page.timers.runPending();
  assert.equal(lab.plant.breakerState, 'on');
  assert.equal(lab.plant.maxCurrent, 60);
  assert.equal(lab.text('lblCurrentLimit'), '60 A');
  assert.equal(lab.document.getElementById('slideCurrentLimit').value, '60');
  assert.deepEqual(
    lab.run((L) => L.plant.devices.map((d) => [d.resistance, d.fixedGenPower, d.chargePower])),
    [
      [36, 0, 0],
      [48, 0, 0],
      [0, 1800, 0],
      [0, 0, 2000],
    ],
  );
  assert.equal(lab.plant.currentHour, 20);
  assert.ok(!lab.document.getElementById('statusBanner').classList.contains('tripped'));
});

test('within the cool-down a trip stays tripped; a press of 一键优化 is never held back', () => {
  lab.run((L) => (L.goals.cooldownUntil = L.window.Date.now() + 5000));
  lab.run((L) => L.updateCurrentLimit('15'));
  assert.equal(lab.plant.breakerState, 'tripped');
  assert.equal(zeroDelayTimers(), 0);
  lab.run((L) => L.autoOptimize());
  assert.equal(lab.plant.breakerState, 'on');
  assert.equal(lab.text('toastBox'), '⚡ 经营看板已纠偏（日综合电费控本）');
});

test('under goal 3 a press switches every load off, sets 12:00 and keeps PV and storage on', () => {
  lab.run((L) => {
    L.cycleOPCGoal();
    L.cycleOPCGoal();
    L.applyClock(20);
    L.plant.devices[2].isOn = false;
    L.syncViews();
  });
  lab.run((L) => L.autoOptimize());
  assert.deepEqual(
    lab.run((L) => L.plant.devices.map((d) => [d.type, d.isOn])),
    [
      ['line', false],
      ['cold', false],
      ['solar', true],
      ['bess', true],
    ],
  );
  assert.equal(
    lab.run((L) => L.plant.devices[2].fixedGenPower),
    2000,
  );
  assert.equal(lab.plant.currentHour, 12);
  assert.equal(lab.text('lblSimulationTime'), '12:00');
  assert.equal(board().currentStatus.selfRatio, 100);
  assert.equal(lab.text('toastBox'), '⚡ 经营看板已纠偏（绿电自给率）');
});

test('a correction creates a missing PV and storage unit and switches them on', () => {
  keepOnly(lab, 'line');
  lab.run((L) => L.autoOptimize({ silent: true }));
  assert.deepEqual(
    lab.run((L) => L.plant.devices.map((d) => [d.type, d.isOn, d.id])),
    [
      ['line', true, 1],
      ['solar', true, 5],
      ['bess', true, 6],
    ],
  );
  // Found again, not created twice.
  lab.run((L) => {
    L.plant.devices[1].isOn = false;
    L.autoOptimize({ silent: true });
  });
  assert.deepEqual(
    lab.run((L) => L.plant.devices.map((d) => [d.type, d.isOn])),
    [
      ['line', true],
      ['solar', true],
      ['bess', true],
    ],
  );
});

test('without PV and storage on, both warnings show and the plan is cut to five steps', () => {
  lab.run((L) => {
    L.goals.cooldownUntil = L.window.Date.now() + 1e9;
    L.plant.devices[2].isOn = false;
    L.plant.devices[3].isOn = false;
    L.updateCurrentLimit('15');
  });
  const b = board();
  assert.equal(lab.plant.breakerState, 'tripped');
  assert.deepEqual(b.detectionLogs, [
    '[Critical] 总变压器过载跳闸，拓扑未达成功定义',
    '[Critical] 日电费超标 ¥13.86',
    '[Warn] 拓扑缺少在线光伏，逆向潮流未启用',
    '[Warn] 无在线 BESS，无法削峰填谷',
  ]);
  assert.deepEqual(b.executionPlan, [
    '提高安全电流阈值，或关停一台冷链/流水线',
    '尖峰时段开启 BESS 放电削峰',
    '将时间轴拉至谷时，确认 BESS 进入充电蓄能',
    '尖/峰时段保持光伏与 BESS 放电在线',
    '降低冷链内阻对应功率（或短时关机）',
  ]);
  assert.equal(lab.document.querySelectorAll('#opcPlanList li').length, 5);
});

test('goal 2 without PV: the PV step of the plan is not repeated', () => {
  lab.run((L) => {
    L.goals.cooldownUntil = L.window.Date.now() + 1e9;
    L.cycleOPCGoal();
    L.plant.devices[2].isOn = false;
    L.syncViews();
  });
  const b = board();
  assert.deepEqual(b.detectionLogs, [
    '[Info] 净负荷 1861W · 供给 1500W · 日费 ¥53.81',
    '[Critical] 净负荷超标 1061W',
    '[Warn] 拓扑缺少在线光伏，逆向潮流未启用',
  ]);
  assert.deepEqual(b.executionPlan, [
    '投放/开启分布式光伏，利用正午倒灌',
    '峰/尖时段启用 BESS 放电',
    '错峰关闭部分车间流水线',
  ]);
  assert.equal(zeroDelayTimers(), 0, 'only a trip or a cost runaway corrects by itself');
});

test('opened by hand at the peak: the storage does not discharge; the board watches', () => {
  lab.run((L) => L.openBreakerByHand());
  const b = board();
  assert.deepEqual(b.detectionLogs, ['[Warn] 主动关闸，产线未送电', '[Warn] 尖/峰时段 BESS 未放电']);
  assert.deepEqual(b.executionPlan, ['点击总进电变压器合闸送电', '检查 BESS 开关；尖峰应自动放电']);
  assert.deepEqual(badge(), ['观察中', 'rgb(64, 64, 64)', 'rgb(255, 255, 255)']);
  assert.equal(panelClass(), '');
  assert.equal(zeroDelayTimers(), 0);
});

test('goal 3 below target: the self-sufficiency line and its plan', () => {
  lab.run((L) => {
    L.goals.cooldownUntil = L.window.Date.now() + 1e9;
    L.cycleOPCGoal();
    L.cycleOPCGoal();
    L.applyClock(9);
    L.syncViews();
  });
  // 09:00: PV 1200 sin(pi/4) = 848.5 W, storage standby: 848.5 / (3361.1 + 848.5) = 20.2 %.
  const b = board();
  assert.equal(b.detectionLogs[1], '[Critical] 绿电自给率仅 20.2%，低于 40%');
  assert.deepEqual(b.executionPlan, ['增加光伏峰值功率或再投一块光伏', '减少纯负载设备同时运行数量']);
  assert.ok(lab.text('opcStatusText').startsWith('当前：20.2 %负载'));
});

test('before the first evaluation the board reads 评估中 and waits for data', async () => {
  const fresh = await openLab({
    manualTimers: true,
    beforeParse(window) {
      window.addEventListener('DOMContentLoaded', () => {
        window.firstBadge = window.document.getElementById('opcStatusBadge').textContent;
        window.firstPlan = window.opcGoalSystem.executionPlan.slice();
      });
    },
  });
  try {
    assert.equal(fresh.window.firstBadge, '评估中');
    assert.deepEqual(
      fresh.run((L) => L.window.firstPlan),
      ['等待沙盒拓扑数据…'],
    );
  } finally {
    fresh.close();
  }
});
