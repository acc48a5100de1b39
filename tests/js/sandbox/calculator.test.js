// The calculator view on the sandbox's devices, in jsdom: the first four adds,
// removal, typed fields (kept while focused, rewritten once the focus is
// elsewhere), the switch texts after a rebuild and an in-place refresh, the
// dashboard, the price override, escaping of names, and the toast's 2 s.
'use strict';

const { test, beforeEach, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const { openLab } = require('./lab-page');

let lab;
beforeEach(async () => {
  lab = await openLab({ manualTimers: true });
  lab.run((L) => (L.goals.cooldownUntil = L.window.Date.now() + 1e9)); // no automatic correction unless a test wants one
  lab.run((L) => L.switchMode('calc', L.document.getElementById('tabCalc')));
});
afterEach(() => lab.close());

const cards = () => Array.from(lab.document.querySelectorAll('#devicesGrid .device-card'));
const card = (id) => lab.document.querySelector(`#devicesGrid .device-card[data-id="${id}"]`);

function type(id, fieldClass, text) {
  const field = card(id).querySelector('.' + fieldClass);
  field.focus();
  field.value = text;
  field.dispatchEvent(new lab.window.Event('input', { bubbles: true }));
  return card(id).querySelector('.' + fieldClass);
}

test('the calculator shows the four default devices with their fields and daily figures', () => {
  const shown = cards().map((c) => ({
    id: c.dataset.id,
    name: c.querySelector('.device-name').value,
    power: c.querySelector('.val-power').value,
    hours: c.querySelector('.val-hours').value,
    daily: c.querySelector('.card-kwh').textContent,
    label: c.querySelector('.card-row span').textContent,
    switch: c.querySelector('.btn-switch').textContent,
    online: c.classList.contains('online'),
  }));
  assert.deepEqual(shown, [
    {
      id: '1',
      name: '🏭 车间流水线',
      power: '1.34',
      hours: '24',
      daily: '单机日耗电: 32.3 度',
      label: '额定功率 (kW)',
      switch: '已接入拓扑',
      online: true,
    },
    {
      id: '2',
      name: '🥶 冷链速冻机',
      power: '2.02',
      hours: '24',
      daily: '单机日耗电: 48.4 度',
      label: '额定功率 (kW)',
      switch: '已接入拓扑',
      online: true,
    },
    {
      id: '3',
      name: '☀️ 分布式光伏',
      power: '1.20',
      hours: '24',
      daily: '额定日出力: 28.8 度',
      label: '峰值发电 (kW)',
      switch: '已接入拓扑',
      online: true,
    },
    {
      id: '4',
      name: '🔋 储能电池 (BESS)',
      power: '1.50',
      hours: '24',
      daily: '额定吞吐: 36.0 度',
      label: '充放功率 (kW)',
      switch: '已接入拓扑',
      online: true,
    },
  ]);
  assert.equal(lab.text('totalPower'), '0.66');
  assert.equal(lab.text('totalPowerUnit'), 'kW');
  assert.equal(lab.text('totalCost'), '43.97');
});

test('the first four adds give a line, a freezer, PV and storage, each selected and on the canvas', () => {
  const added = [];
  for (let i = 0; i < 4; i++) {
    lab.run((L) => L.addCalcDevice());
    added.push(lab.run((L) => [L.plant.selectedDevice.type, L.plant.selectedDevice.id, L.plant.devices.length]));
    assert.match(lab.text('toastBox'), /^➕ 已添加：.+（沙盒已同步）$/);
  }
  assert.deepEqual(added, [
    ['line', 5, 5],
    ['cold', 6, 6],
    ['solar', 7, 7],
    ['bess', 8, 8],
  ]);
  assert.deepEqual(
    cards().map((c) => c.dataset.id),
    ['1', '2', '3', '4', '5', '6', '7', '8'],
  );
  assert.equal(lab.text('toastBox'), '➕ 已添加：🔋 储能电池 (BESS)（沙盒已同步）');
});

test('removing the selected device hides the physics panel; removing the last shows the empty text', () => {
  const panel = lab.document.getElementById('physicsPanel');
  assert.ok(panel.classList.contains('shown'), 'the line is selected at load');
  lab.run((L) => L.removeCalcDevice(1));
  assert.equal(lab.plant.selectedDevice, null);
  assert.ok(!panel.classList.contains('shown'));
  assert.equal(lab.text('toastBox'), '🗑 设备已拔除（沙盒已同步）');
  assert.deepEqual(
    cards().map((c) => c.dataset.id),
    ['2', '3', '4'],
  );
  for (const id of [2, 3, 4]) lab.run((L) => L.removeCalcDevice(id));
  assert.equal(
    lab.run((L) => L.plant.devices.length),
    0,
  );
  assert.equal(lab.text('devicesGrid'), '暂无设备，请在沙盒投放或点击上方【添加用电设备】');
  assert.equal(lab.text('totalCost'), '0.00');
});

test('typing 1.5 kW into a 220 V line sets 32 Ω; the field keeps the text while focused', () => {
  const field = type(1, 'val-power', '1.5');
  assert.equal(
    lab.run((L) => L.plant.devices[0].resistance),
    32,
  );
  assert.equal(
    lab.run((L) => L.plant.devices[0].power),
    1512.5,
  );
  assert.equal(card(1).querySelector('.single-kwh').textContent, '36.3 度');
  assert.equal(field.value, '1.5');
  assert.equal(lab.document.activeElement, field, 'the refresh leaves the focus in the field');
  // The sandbox side follows: the physics panel shows the new resistance.
  assert.equal(lab.text('lblResistVal'), '32 Ω');
});

test('PV at 0 kW stores 1 W and reads 0.00 once refreshed with the focus elsewhere; 30 h stores 24', () => {
  type(3, 'val-power', '0');
  assert.equal(
    lab.run((L) => L.plant.devices[2].fixedGenPower),
    1,
  );
  assert.equal(card(3).querySelector('.val-power').value, '0', 'kept while focused');
  type(3, 'val-hours', '30');
  assert.equal(
    lab.run((L) => L.plant.devices[2].hours),
    24,
  );
  lab.document.activeElement.blur();
  lab.run((L) => L.syncViews());
  assert.equal(card(3).querySelector('.val-power').value, '0.00');
  assert.equal(card(3).querySelector('.val-hours').value, '24');
});

test('text that is no number counts as 0; an empty name keeps the old one', () => {
  type(2, 'val-hours', 'abc');
  assert.equal(
    lab.run((L) => L.plant.devices[1].hours),
    0,
  );
  type(2, 'device-name', '');
  assert.equal(
    lab.run((L) => L.plant.devices[1].name),
    '🥶 冷链速冻机',
  );
  type(2, 'device-name', '二号冷库');
  assert.equal(
    lab.run((L) => L.plant.devices[1].name),
    '二号冷库',
  );
});

test('a rebuild while a field has focus puts the focus back into the same field of the same card', () => {
  const field = type(2, 'device-name', '冷库 A');
  assert.equal(lab.document.activeElement, field);
  lab.run((L) => L.syncViews({ rebuildCalc: true }));
  const rebuilt = card(2).querySelector('.device-name');
  assert.notEqual(rebuilt, field, 'the card was written anew');
  assert.equal(lab.document.activeElement, rebuilt);
  assert.equal(rebuilt.selectionStart, rebuilt.value.length, 'the caret sits at the end');
});

test('a name is escaped into its field and never becomes markup', () => {
  const hostile = '"\'><img src=x onerror="window.hit=1">&amp;';
  type(1, 'device-name', hostile);
  lab.document.activeElement.blur();
  lab.run((L) => L.syncViews({ rebuildCalc: true }));
  assert.equal(card(1).querySelector('.device-name').value, hostile);
  assert.equal(lab.document.querySelectorAll('#devicesGrid img').length, 0);
  // The page set's one escapeHtml, which also covers > and ' (the page's own copy did not).
  assert.equal(lab.window.escapeHtml('a&b"c<d>e\''), 'a&amp;b&quot;c&lt;d&gt;e&#039;');
});

test('the switch reads 已接入/已退出拓扑 after a rebuild and 已开机/已关机 after an in-place refresh', () => {
  lab.run((L) => L.toggleCalcDevice(2));
  assert.equal(
    lab.run((L) => L.plant.devices[1].isOn),
    false,
  );
  const button = () => card(2).querySelector('.btn-switch');
  assert.equal(button().textContent, '已退出拓扑');
  assert.equal(button().className, 'btn-switch off');
  assert.ok(!card(2).classList.contains('online'));
  lab.run((L) => L.syncViews());
  assert.equal(button().textContent, '已关机 (静默)');
  lab.run((L) => {
    L.plant.devices[1].isOn = true;
    L.syncViews();
  });
  assert.equal(button().textContent, '已开机 (运行中)');
  assert.equal(button().className, 'btn-switch on');
  assert.ok(card(2).classList.contains('online'));
});

test('a price of 2 makes the hourly rate 1.32 while the bill stays 43.97; the clock restores the table price', () => {
  const price = lab.document.getElementById('electricityPrice');
  assert.equal(price.value, '1.30');
  price.value = '2';
  price.dispatchEvent(new lab.window.Event('input', { bubbles: true }));
  assert.equal(lab.text('lblHourCost'), '￥ 1.32/时');
  assert.equal(lab.text('lblTotalCost'), '￥ 43.97');
  assert.equal(lab.text('totalCost'), '43.97');
  lab.run((L) => L.updateTimeAxis('12.1'));
  assert.equal(price.value, '1.30');
  assert.equal(lab.text('lblHourCost'), '￥ 0.86/时');
});

test('the dashboard: tripped, opened by hand, a surplus in green, an alarm above 30 kW', () => {
  lab.run((L) => {
    L.plant.breakerState = 'tripped';
    L.syncViews();
  });
  assert.deepEqual([lab.text('totalPower'), lab.text('totalPowerUnit')], ['过载跳闸', '']);
  assert.ok(lab.document.getElementById('powerCard').classList.contains('alarm'));
  lab.run((L) => {
    L.plant.breakerState = 'off';
    L.syncViews();
  });
  assert.deepEqual([lab.text('totalPower'), lab.text('totalPowerUnit')], ['主动关闸', '']);
  assert.ok(!lab.document.getElementById('powerCard').classList.contains('alarm'));
  lab.run((L) => {
    L.plant.breakerState = 'on';
    L.plant.devices[0].isOn = false;
    L.plant.devices[1].isOn = false;
    L.syncViews();
  });
  assert.equal(lab.text('totalPower'), '-2.70');
  assert.equal(lab.document.getElementById('totalPower').style.color, 'var(--success-color)');
  lab.run((L) => {
    L.plant.maxCurrent = 1000;
    L.plant.globalVoltage = 380;
    L.plant.devices[0].isOn = true;
    L.plant.devices[1].isOn = true;
    L.plant.devices[0].resistance = 5;
    L.syncViews();
  });
  // 28.88 kW (line at 5 Ω) + 6.02 kW (freezer at 24 Ω) - 2.7 kW of supply = 32.2 kW.
  assert.equal(lab.text('totalPower'), '32.20');
  assert.ok(lab.document.getElementById('powerCard').classList.contains('alarm'), 'above 30 kW');
});

test('a toast hides 2 s after the latest call; a new one restarts the time', () => {
  const box = lab.document.getElementById('toastBox');
  lab.page.timers.runPending();
  lab.run((L) => L.showToast('一'));
  lab.run((L) => L.showToast('二'));
  assert.equal(box.textContent, '二');
  assert.ok(box.classList.contains('show'));
  assert.deepEqual(
    lab.page.timers.delays().filter((d) => d === 2000),
    [2000],
    'one hiding timer',
  );
  lab.page.timers.runPending();
  assert.ok(!box.classList.contains('show'));
});
