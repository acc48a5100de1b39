// The sandbox's plant model and its bill, read through the page's own functions
// and state: the default scene, the voltage switch, the breaker's trip, PV and
// storage at the hour edges, the setters, run weights, a storage unit alone,
// the money format and the clock label with its period badge.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { openLab, keepOnly, loadSandboxScripts } = require('./lab-page');

// The tariff's formats, loaded straight from its file.
const { tariff } = loadSandboxScripts(['tariff']);

const near = (actual, expected, digits, what) =>
  assert.ok(Math.abs(actual - expected) < 0.5 * 10 ** -digits, `${what}: ${actual} is not ${expected}`);

let lab;
before(async () => {
  lab = await openLab();
});
after(() => lab.close());

// A fresh default scene for each test on the one loaded page.
function resetScene() {
  lab.run((L) => {
    L.plant.breakerState = 'on';
    L.plant.maxCurrent = 40;
    L.plant.globalVoltage = 220;
    L.plant.nextDeviceId = 1;
    L.goals.goalIndex = 0;
    L.goals.system.goal = Object.assign({}, L.modules.goalBoard.OPC_GOALS[0]);
    L.goals.cooldownUntil = L.window.Date.now() + 1e9;
    L.createDefaultScene();
    L.applyClock(12);
    L.syncViews({ rebuildCalc: true });
  });
}

test('default scene at 12:00 and 220 V: powers, currents, net load, trip current and daily bill', () => {
  resetScene();
  const devices = lab.run((L) => L.plant.devices.map((d) => ({ type: d.type, power: d.power, current: d.current })));
  const expected = [
    { type: 'line', power: 1344.4, current: 6.11 },
    { type: 'cold', power: 2016.7, current: 9.17 },
    { type: 'solar', power: 1200, current: 5.45 },
    { type: 'bess', power: 1500, current: 6.82 },
  ];
  expected.forEach((row, i) => {
    assert.equal(devices[i].type, row.type);
    near(devices[i].power, row.power, 1, `${row.type} power`);
    near(devices[i].current, row.current, 2, `${row.type} current`);
  });
  const m = lab.run((L) => L.calculateViz());
  near(m.totalLoad, 3361.1, 1, 'load');
  near(m.totalGen, 2700, 1, 'supply');
  near(m.netLoad, 661.1, 1, 'net load');
  near(m.dailyCost, 43.97, 2, 'daily bill');
  near(
    lab.run((L) => L.sumInstantaneous().tripCurrent),
    15.28,
    2,
    'trip current',
  );
  assert.equal(lab.plant.breakerState, 'on');

  assert.equal(lab.text('lblNetLoad'), '661 W');
  assert.equal(lab.text('lblGenPower'), '2700 W');
  assert.equal(lab.text('lblHourCost'), '￥ 0.86/时');
  assert.equal(lab.text('lblTotalCost'), '￥ 43.97');
  assert.equal(lab.text('lblMonthCost'), '￥ 1319');
  assert.equal(lab.text('lblYearCost'), '￥ 1.60万');
  const tou = Array.from(lab.document.querySelectorAll('#forecastTouBody tr'), (tr) => tr.textContent);
  assert.deepEqual(tou, ['谷00–08 / 22–24￥ 14.49', '平08–11 / 15–19￥ 17.35', '峰11–15￥ 3.75', '尖19–22￥ 8.37']);
  const periods = Array.from(lab.document.querySelectorAll('#forecastPeriodBody tr'), (tr) => tr.textContent);
  assert.deepEqual(periods, ['日（24H）1￥ 43.97', '月（外推）30￥ 1319', '年（外推）365￥ 1.60万']);
});

test('the daily bill does not move with the clock; the hourly rate does', () => {
  resetScene();
  for (const hour of [0, 7.5, 12, 19.3, 23.9]) {
    lab.run((L) => L.updateTimeAxis(hour));
    assert.equal(lab.text('lblTotalCost'), '￥ 43.97', `at ${hour} h`);
  }
  lab.run((L) => L.updateTimeAxis(20));
  // 20:00: no PV, storage discharging: 3361.1 - 1500 = 1861.1 W at 1.5 yuan.
  assert.equal(lab.text('lblHourCost'), '￥ 2.79/时');
});

test('380 V raises the freezer to 40 Ω and the bill to 124.91; back at 220 V it stays at 40 Ω', () => {
  resetScene();
  lab.run((L) => L.setVoltage(380));
  const at380 = lab.run((L) => L.plant.devices.map((d) => [d.resistance, d.power, d.current]));
  near(at380[0][1], 4011.1, 1, 'line at 380 V');
  near(at380[0][2], 10.56, 2, 'line current at 380 V');
  assert.equal(at380[1][0], 40);
  near(at380[1][1], 3610.0, 1, 'freezer at 380 V');
  near(at380[1][2], 9.5, 2, 'freezer current at 380 V');
  near(at380[3][2], 3.95, 2, 'storage current at 380 V');
  near(
    lab.run((L) => L.computeDailyCostBreakdown().dailyCost),
    124.91,
    2,
    'bill at 380 V',
  );
  assert.deepEqual(
    lab.run((L) =>
      ['v220', 'v380', 'calcV220', 'calcV380'].map((id) => L.document.getElementById(id).classList.contains('active')),
    ),
    [false, true, false, true],
  );

  lab.run((L) => L.setVoltage(220));
  assert.equal(
    lab.run((L) => L.plant.devices[1].resistance),
    40,
  );
  near(
    lab.run((L) => L.plant.devices[1].power),
    1210,
    1,
    'freezer back at 220 V',
  );
  assert.equal(lab.text('toastBox'), '🔌 电压切换至 220V');
});

test('a 15 A threshold trips the breaker: readouts cut, the bill unchanged, the banner red', () => {
  resetScene();
  lab.run((L) => L.updateCurrentLimit('15'));
  assert.equal(lab.plant.breakerState, 'tripped');
  assert.equal(lab.text('lblCurrentLimit'), '15 A');
  assert.equal(lab.text('lblNetLoad'), '过载跳闸');
  assert.equal(lab.text('lblGenPower'), '0 W');
  assert.equal(lab.text('lblHourCost'), '￥ 0.00/时');
  assert.equal(lab.text('lblTotalCost'), '￥ 43.97', 'the bill is evaluated with the supply on');
  assert.equal(lab.text('lblMonthCost'), '￥ 1319');
  assert.ok(lab.document.getElementById('totalLoadCard').classList.contains('alarm'));
  assert.ok(lab.document.getElementById('statusBanner').classList.contains('tripped'));
  assert.equal(lab.text('statusBannerTitle'), '⚠️ 过载跳闸：断路器已自动切断');
  assert.equal(lab.text('btnResetBreaker'), '🔋 复位并合闸');
  assert.equal(lab.text('toastBox'), '⚡ 生产线总变压器过载保护跳闸！');
  assert.deepEqual(
    lab.run((L) => L.plant.devices.map((d) => [d.power, d.current])),
    [
      [0, 0],
      [0, 0],
      [0, 0],
      [0, 0],
    ],
  );

  // Closing again with the load still too high trips at once.
  lab.run((L) => L.resetBreaker());
  assert.equal(lab.plant.breakerState, 'tripped');
  assert.equal(lab.text('toastBox'), '⚡ 负荷仍过载，合闸后再次跳闸，请先关小设备');
  lab.run((L) => {
    L.updateCurrentLimit('16');
    L.resetBreaker();
  });
  assert.equal(lab.plant.breakerState, 'on');
  assert.equal(lab.text('toastBox'), '🔋 跳闸已复位，重新合闸送电');
  assert.equal(getComputedStyleDisplay('statusBanner'), 'none');
});

function getComputedStyleDisplay(id) {
  return lab.window.getComputedStyle(lab.document.getElementById(id)).display;
}

test('charging storage counts towards the trip current; PV and discharge do not offset it', () => {
  resetScene();
  lab.run((L) => {
    L.applyClock(3);
    L.syncViews();
  });
  // 03:00: line 6.11 + freezer 9.17 + charging storage 6.82 = 22.10 A.
  near(
    lab.run((L) => L.sumInstantaneous().tripCurrent),
    22.1,
    2,
    'trip current at 03:00',
  );
  lab.run((L) => L.updateCurrentLimit('22'));
  assert.equal(lab.plant.breakerState, 'tripped');
});

test('PV and storage at the hour edges', () => {
  resetScene();
  const cases = [
    // hour, PV W, storage W
    [0, 0, -1500],
    [3, 0, -1500],
    [5.9, 0, -1500],
    [6, 0, -1500],
    [7.99, null, -1500],
    [8, 600, 0],
    [10, null, 0],
    [10.9, null, 0],
    [11, null, 1500],
    [12, 1200, 1500],
    [14.9, null, 1500],
    [15, null, 0],
    [16, 600, 0],
    [18, 0, 0],
    [18.1, 0, 0],
    [19, 0, 1500],
    [20, 0, 1500],
    [21.9, 0, 1500],
    [22, 0, -1500],
    [23.9, 0, -1500],
  ];
  for (const [hour, pv, storage] of cases) {
    lab.run((L) => L.applyClock(hour));
    const [pvPower, storagePower] = lab.run((L) => [L.plant.devices[2].power, L.plant.devices[3].power]);
    if (pv !== null) near(pvPower, pv, 6, `PV at ${hour} h`);
    assert.equal(storagePower, storage, `storage at ${hour} h`);
  }
  lab.run((L) => L.applyClock(18));
  assert.equal(
    lab.run((L) => L.plant.devices[2].power),
    0,
    'exactly 0 at 18:00, so its feeder is not live',
  );
  assert.equal(
    lab.run((L) => L.plant.devices[2].isLive),
    false,
  );
});

test('the setters at 0: a load becomes 1000 Ω (48.4 W), PV and storage 1 W', () => {
  resetScene();
  lab.run((L) => L.plant.devices.forEach((d) => d.setRatedPowerW(0)));
  assert.deepEqual(
    lab.run((L) => L.plant.devices.map((d) => [d.resistance, d.fixedGenPower, d.chargePower])),
    [
      [1000, 0, 0],
      [1000, 0, 0],
      [0, 1, 0],
      [0, 0, 1],
    ],
  );
  near(
    lab.run((L) => L.plant.devices[0].power),
    48.4,
    1,
    'load at 1000 Ω',
  );
  // And the other end: the resistance never drops below 5 Ω.
  lab.run((L) => L.plant.devices[0].setRatedPowerW(1e9));
  assert.equal(
    lab.run((L) => L.plant.devices[0].resistance),
    5,
  );
  lab.run((L) => L.plant.devices[0].setRatedPowerW(1500));
  assert.equal(
    lab.run((L) => L.plant.devices[0].resistance),
    32,
  );
});

test("run weights: 12 h halves a device's share of the bill, 0 h removes it but not from the instantaneous sums", () => {
  resetScene();
  keepOnly(lab, 'line');
  const full = lab.run((L) => L.computeDailyCostBreakdown().dailyCost);
  near(full, 25.54, 2, 'one line alone');
  lab.run((L) => (L.plant.devices[0].hours = 12));
  assert.ok(Math.abs(lab.run((L) => L.computeDailyCostBreakdown().dailyCost) - full / 2) < 1e-9);
  lab.run((L) => {
    L.plant.devices[0].hours = 0;
    L.syncViews();
  });
  assert.equal(
    lab.run((L) => L.computeDailyCostBreakdown().dailyCost),
    0,
  );
  near(
    lab.run((L) => L.calculateViz().totalLoad),
    1344.4,
    1,
    'still drawing power',
  );
});

test('a storage unit alone: the day totals -10.05, the bill shows ￥ 0.00 and the table its credits', () => {
  resetScene();
  keepOnly(lab, 'bess');
  const breakdown = lab.run((L) => L.computeDailyCostBreakdown());
  assert.equal(breakdown.dailyCost, 0);
  near(breakdown.byType['谷'], 4.5, 6, 'charging in the valley');
  near(breakdown.byType['峰'], -7.8, 6, 'peak credit');
  near(breakdown.byType['尖'], -6.75, 6, 'sharp-peak credit');
  assert.equal(breakdown.byType['平'], 0);
  assert.equal(lab.text('lblTotalCost'), '￥ 0.00');
  const tou = Array.from(lab.document.querySelectorAll('#forecastTouBody tr td:last-child'), (td) => td.textContent);
  assert.deepEqual(tou, ['￥ 4.50', '￥ 0.00', '−￥ 7.80', '−￥ 6.75']);
});

test('fmtYuan at its boundaries', () => {
  const cases = [
    [999.994, '￥ 999.99'],
    [1000, '￥ 1000'],
    [9999.4, '￥ 9999'],
    [10000, '￥ 1.00万'],
    [16049.4, '￥ 1.60万'],
    [-3, '￥ 0.00'],
    [0, '￥ 0.00'],
  ];
  for (const [n, text] of cases) assert.equal(tariff.fmtYuan(n), text, `fmtYuan(${n})`);
});

test('the clock label, price and period badge at the hour edges', () => {
  resetScene();
  const cases = [
    ['12.1', '12:06', '峰价时段', 'rgb(249, 115, 22)', '1.30'],
    ['1.2', '01:12', '谷价时段', 'rgb(34, 197, 94)', '0.30'],
    ['23.9', '23:54', '谷价时段', 'rgb(34, 197, 94)', '0.30'],
    ['10.9', '10:54', '平价时段', 'rgb(212, 212, 212)', '0.90'],
    ['11', '11:00', '峰价时段', 'rgb(249, 115, 22)', '1.30'],
    ['18.9', '18:54', '平价时段', 'rgb(212, 212, 212)', '0.90'],
    ['19', '19:00', '尖价时段', 'rgb(239, 68, 68)', '1.50'],
    ['0', '00:00', '谷价时段', 'rgb(34, 197, 94)', '0.30'],
  ];
  for (const [value, time, badge, colour, price] of cases) {
    lab.run((L) => L.updateTimeAxis(value));
    assert.equal(lab.text('lblSimulationTime'), time, `label at ${value}`);
    assert.equal(lab.text('lblPriceBadge'), badge, `badge at ${value}`);
    assert.equal(lab.document.getElementById('lblPriceBadge').style.background, colour, `badge colour at ${value}`);
    assert.equal(lab.text('lblCurrentPrice'), `${price} 元/度`);
    assert.equal(lab.document.getElementById('electricityPrice').value, price, "the calculator's price field follows");
  }
  // Every tenth of the slider reads its own minute.
  for (let tenth = 0; tenth < 240; tenth++) {
    const hour = Math.floor(tenth / 10);
    const expected = `${String(hour).padStart(2, '0')}:${String((tenth % 10) * 6).padStart(2, '0')}`;
    assert.equal(tariff.formatClock((tenth / 10).toFixed(1)), expected);
  }
});

test('getPriceInfo wraps any hour into the day', () => {
  const cases = [
    [-1, '谷'],
    [24, '谷'],
    [35, '峰'],
    [-5, '尖'],
    [8, '平'],
  ];
  for (const [hour, type] of cases) assert.equal(tariff.getPriceInfo(hour).type, type, `hour ${hour}`);
  assert.equal(
    tariff.priceStrategy.reduce((sum, row) => sum + row.price * (row.end - row.start), 0).toFixed(2),
    '19.00',
  );
});

test('an unknown kind is stored as a production line; ids count up and are not reused', () => {
  resetScene();
  const device = lab.run((L) =>
    (() => {
      const d = L.createDevice('reactor', 0, 0);
      return [d.type, d.name, d.id, L.plant.nextDeviceId];
    })(),
  );
  assert.deepEqual(device, ['line', '🏭 车间流水线', 5, 6]);
});
