// The wall's three rule sets after a sample, read from the page as a user sees
// it: the card's status class, the alarm panel and the linkage hint. Each row
// changes one quantity of an otherwise normal sample. Where the rules disagree
// with a worked example (voltage 203.9 warns on the alarm panel but the card's
// warning edge is 202.4), the rules hold.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadWall } = require('./wall.js');

const NORMAL = {
  temperature: '220.0',
  ammonia: '50.00',
  salinity: '0.95',
  alkalinity: '3.0',
  oxygen: '1.0',
  ph: '45.0',
};
const CARD = {
  temperature: 'temp',
  ammonia: 'ammonia',
  salinity: 'salinity',
  alkalinity: 'alkalinity',
  oxygen: 'oxygen',
  ph: 'ph',
};

// [field, text, card status, alarm level or null, alarm message, hint or null]
const CASES = [
  ['temperature', '203.9', 'normal', 'warning', '三相电压接近限值 (203.9 V)', null],
  ['temperature', '204.0', 'normal', null, null, null],
  ['temperature', '202.3', 'warning', 'warning', '三相电压接近限值 (202.3 V)', null],
  ['temperature', '237.7', 'warning', 'warning', '三相电压接近限值 (237.7 V)', null],
  ['temperature', '252.0', 'critical', 'critical', '三相电压越限 (当前: 252 V)', '电压调节建议'],
  ['ammonia', '50.17', 'warning', null, null, null],
  ['ammonia', '50.21', 'critical', 'warning', '频率轻微漂移 (50.21 Hz)', '频率漂移监测'],
  ['ammonia', '49.40', 'critical', 'critical', '频率偏差过大 (49.4 Hz)', '频率漂移监测'],
  ['ammonia', '', 'critical', 'critical', '频率偏差过大 (0 Hz)', '频率漂移监测'],
  ['salinity', '0.86', 'warning', 'warning', '功率因数偏低 (0.86)', '建议投切无功补偿'],
  ['salinity', '0.85', 'critical', 'warning', '功率因数偏低 (0.85)', '建议投切无功补偿'],
  ['salinity', '0.84', 'critical', 'critical', '功率因数过低 (0.84)', '建议投切无功补偿'],
  ['salinity', '0.90', 'normal', null, null, null],
  ['alkalinity', '5.0', 'normal', null, null, null],
  ['alkalinity', '6.0', 'warning', 'warning', '谐波 THD升高 (6%)', '建议复核滤波装置'],
  ['alkalinity', '6.1', 'critical', 'warning', '谐波 THD升高 (6.1%)', '建议复核滤波装置'],
  ['alkalinity', '8.1', 'critical', 'critical', '谐波 THD偏高 (8.1%)', '建议复核滤波装置'],
  ['oxygen', '2.4', 'warning', 'warning', '三相不平衡度偏高 (2.4%)', '建议负荷均衡'],
  ['oxygen', '3.1', 'critical', 'critical', '三相不平衡度过高 (3.1%)', '建议负荷均衡'],
  ['ph', '65.6', 'warning', null, null, null],
  ['ph', '71.0', 'critical', 'warning', '线缆温度温升偏高 (71°C)', '温升告警关注'],
  ['ph', '85.5', 'critical', 'critical', '线缆温度告警 (85.5°C)', '温升告警关注'],
];

function panel(wall) {
  const items = [...wall.document.querySelectorAll('#alert-list .alert-item')];
  return {
    count: wall.text('alert-count'),
    red: wall.document.getElementById('alert-count').classList.contains('has-alerts'),
    items: items.map((item) => ({
      level: ['critical', 'warning', 'info'].find((level) => item.classList.contains('alert-' + level)),
      message: item.querySelector('.alert-message').textContent,
      action: item.querySelector('.alert-action') ? item.querySelector('.alert-action').textContent : null,
    })),
  };
}

function cardStatus(wall, id) {
  const card = wall.document.getElementById(id + '-card');
  return ['critical', 'warning', 'normal'].filter((name) => card.classList.contains(name));
}

function hint(wall, id) {
  const element = wall.document.getElementById(id + '-linkage');
  return element.classList.contains('active') ? element.textContent.trim() : null;
}

test('card status, alarm and linkage hint at the edges of each rule', async () => {
  const wall = await loadWall();
  const monitor = wall.startMonitor();
  for (const [field, text, status, level, message, hintText] of CASES) {
    const row = `${field} ${JSON.stringify(text)}`;
    wall.show(monitor, { ...NORMAL, [field]: text });
    assert.deepEqual(cardStatus(wall, CARD[field]), [status], `${row}: card`);
    const shown = panel(wall);
    if (level) {
      assert.equal(shown.count, '1', `${row}: one alarm`);
      assert.equal(shown.items[0].level, level, `${row}: alarm level`);
      assert.equal(shown.items[0].message, message, `${row}: alarm message`);
      assert.match(shown.items[0].action, /^→ \S/, `${row}: the action follows an arrow`);
    } else {
      assert.equal(shown.count, '0', `${row}: no alarm`);
      assert.deepEqual(
        shown.items.map((item) => item.message),
        ['系统运行正常'],
        `${row}: normal item`,
      );
    }
    assert.equal(hint(wall, CARD[field]), hintText, `${row}: hint`);
    for (const other of Object.keys(CARD).filter((key) => key !== field)) {
      assert.deepEqual(cardStatus(wall, CARD[other]), ['normal'], `${row}: ${other} card stays normal`);
    }
  }
  monitor.destroy();
  wall.page.close();
});

test('six rules broken: six alarms, cable temperature on top, voltage at the bottom; the next sample clears them', async () => {
  const wall = await loadWall();
  const monitor = wall.startMonitor();
  wall.show(monitor, {
    temperature: '252.0',
    ammonia: '49.40',
    salinity: '0.82',
    alkalinity: '9.0',
    oxygen: '3.5',
    ph: '88.0',
  });
  const shown = panel(wall);
  assert.equal(shown.count, '6');
  assert.ok(shown.red, 'the count turns red');
  assert.deepEqual(
    shown.items.map((item) => item.message),
    [
      '线缆温度告警 (88°C)',
      '三相不平衡度过高 (3.5%)',
      '谐波 THD偏高 (9%)',
      '功率因数过低 (0.82)',
      '频率偏差过大 (49.4 Hz)',
      '三相电压越限 (当前: 252 V)',
    ],
  );
  assert.ok(shown.items.every((item) => item.level === 'critical'));
  const firstDraw = [...wall.document.querySelectorAll('#alert-list .alert-item')];
  assert.ok(
    firstDraw.every((item) => item.classList.contains('alert-new')),
    'new alarms flash once',
  );

  wall.window.showAllAlerts();
  assert.equal(wall.document.querySelector('.alert-modal-header h3').textContent, '所有告警记录');
  const boxes = [...wall.document.querySelectorAll('#alert-modal-body .all-alerts-item')];
  assert.equal(boxes.length, 6);
  assert.match(boxes[0].textContent, /^\d\d:\d\d:\d\d - 🔴 严重线缆温度告警 \(88°C\)→ 降载并红外测温$/);
  wall.window.closeAlertModal();

  wall.show(monitor, NORMAL);
  assert.deepEqual(panel(wall), {
    count: '0',
    red: false,
    items: [{ level: 'info', message: '系统运行正常', action: null }],
  });
  wall.window.showAllAlerts();
  assert.equal(wall.document.querySelector('.alert-modal-header h3').textContent, '提示');
  assert.equal(wall.document.getElementById('alert-modal-body').textContent, '当前没有告警记录');
  monitor.destroy();
  wall.page.close();
});

test('English page: alarm texts separate the name with a space; hints in English', async () => {
  const wall = await loadWall({ lang: 'en' });
  const monitor = wall.startMonitor();
  wall.show(monitor, { ...NORMAL, temperature: '252.0', ph: '71.0' });
  assert.deepEqual(
    panel(wall).items.map((item) => [item.message, item.action]),
    [
      ['Cable temp. high (71°C)', '→ Inspect busbar joints'],
      ['Voltage out of limit (252 V)', '→ Check feeder / AVR'],
    ],
  );
  assert.equal(hint(wall, 'temp'), 'Voltage regulation');
  assert.equal(hint(wall, 'ph'), 'Thermal alert');
  wall.show(monitor, NORMAL);
  assert.equal(panel(wall).items[0].message, 'System normal');
  monitor.destroy();
  wall.page.close();
});

test('showAllAlerts before the monitor exists, and the alarm list never holds more than 10', async () => {
  const wall = await loadWall({ lang: 'en' });
  wall.window.showAllAlerts();
  assert.equal(wall.document.querySelector('.alert-modal-header h3').textContent, '提示');
  assert.equal(wall.document.getElementById('alert-modal-body').textContent, '监控系统尚未初始化');
  const monitor = wall.startMonitor();
  for (let i = 0; i < 12; i++) wall.window.SCADAAlerts.addAlert(monitor, 'info', 'entry ' + i, '');
  assert.equal(monitor.alerts.length, 10);
  assert.equal(monitor.alerts[0].message, 'entry 11', 'newest first');
  monitor.destroy();
  wall.page.close();
});
