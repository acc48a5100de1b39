/*
 * The sandbox's calculator view: the same devices as a form (name, power,
 * daily run weight, switch, remove), its dashboard, the add button and the
 * price override. It holds nothing of its own; every edit goes into the
 * plant's device records and ends in the page's refresh.
 *
 * Plain script; publishes PowerLab.calculator. Needs PowerLab.model,
 * PowerLab.placement and the page set's escapeHtml (escape-html.js). Its create(page) takes the running page (page.js).
 */
(function () {
  'use strict';

  var lab = window.PowerLab;
  var model = lab.model;
  var escapeHtml = window.escapeHtml;

  var CALC_LABELS = {
    solar: { power: '峰值发电 (kW)', daily: '额定日出力:' },
    bess: { power: '充放功率 (kW)', daily: '额定吞吐:' },
    load: { power: '额定功率 (kW)', daily: '单机日耗电:' }
  };
  var CALC_KINDS = ['line', 'cold', 'solar', 'bess'];
  var FIELD_CLASSES = ['device-name', 'val-power', 'val-hours'];

  function calcLabels(device) {
    return CALC_LABELS[device.isProducer ? 'solar' : device.isStorage ? 'bess' : 'load'];
  }

  function dailyFigure(device) {
    return (device.ratedPower / 1000 * device.hours).toFixed(1) + ' 度';
  }

  function calcCardHtml(device) {
    var labels = calcLabels(device);
    var id = Number(device.id);
    var field = function (cls, attrs, value, label) {
      return '<input class="calc-input ' + cls + '" ' + attrs + ' aria-label="' + escapeHtml(label) + '" value="' + escapeHtml(value) + '">';
    };
    return '<div class="device-card' + (device.isOn ? ' online' : '') + '" data-id="' + id + '" style="border-color:' + device.accent + '">' +
      '<div class="card-head">' + field('device-name', 'type="text"', device.name, '设备名称') +
      '<button type="button" class="btn-remove">❌ 拔除</button></div>' +
      '<div class="card-row"><span>' + labels.power + '</span>' +
      field('val-power', 'type="number" min="0" step="0.01"', (device.ratedPower / 1000).toFixed(2), labels.power) + '</div>' +
      '<div class="card-row"><span>日运行权重 (小时)</span>' +
      field('val-hours', 'type="number" min="0" max="24" step="0.5"', device.hours, '日运行权重 (小时)') + '</div>' +
      '<div class="card-kwh">' + labels.daily + ' <span class="single-kwh">' + dailyFigure(device) + '</span></div>' +
      '<button type="button" class="btn-switch ' + (device.isOn ? 'on' : 'off') + '">' +
      (device.isOn ? '已接入拓扑' : '已退出拓扑') + '</button></div>';
  }

  function cardOf(id) {
    return document.querySelector('#devicesGrid .device-card[data-id="' + Number(id) + '"]');
  }

  function fieldOf(card, cls) {
    return /** @type {HTMLInputElement} */ (card.querySelector('.' + cls));
  }

  function numberField(card, cls) {
    var n = parseFloat(fieldOf(card, cls).value);
    return isNaN(n) ? 0 : n;
  }

  // Focus back into the rebuilt field, caret at the end, so typing goes on undisturbed.
  function restoreFocus(id, fieldClass) {
    var card = cardOf(id);
    var field = card && fieldOf(card, fieldClass);
    if (!field) return;
    field.focus();
    var end = field.value.length;
    try {
      field.setSelectionRange(end, end);
    } catch (e) {
      // number fields have no selection API; re-setting the value leaves the caret at its end
      var value = field.value;
      field.value = '';
      field.value = value;
    }
  }

  function create(page) {
    var plant = page.plant;

    function updateCalcDashboard() {
      var netW = 0;
      if (!model.isPowerCut(plant)) {
        plant.devices.forEach(function (device) {
          if (!device.isOn) return;
          var p = device.power;
          if (device.isProducer || (device.isStorage && p > 0)) netW -= Math.abs(p);
          else netW += Math.abs(p);
        });
      }
      var netKw = netW / 1000;
      var value = document.getElementById('totalPower');
      var unit = document.getElementById('totalPowerUnit');
      if (plant.breakerState === 'tripped') {
        value.textContent = '过载跳闸'; unit.textContent = ''; value.style.color = 'var(--danger-color)';
      } else if (plant.breakerState === 'off') {
        value.textContent = '主动关闸'; unit.textContent = ''; value.style.color = 'var(--warning-color)';
      } else {
        value.textContent = netKw.toFixed(2); unit.textContent = 'kW';
        value.style.color = netKw < 0 ? 'var(--success-color)' : 'var(--primary-color)';
      }
      document.getElementById('totalCost').textContent = plant.lastDailyCost.toFixed(2);
      document.getElementById('powerCard').classList.toggle('alarm', plant.breakerState === 'tripped' || netKw > 30);
    }

    function renderCalcCards() {
      var grid = document.getElementById('devicesGrid');
      var focused = /** @type {HTMLElement} */ (document.activeElement);
      var focusedCard = focused && grid.contains(focused) ? /** @type {HTMLElement} */ (focused.closest('.device-card')) : null;
      var focusId = focusedCard ? focusedCard.dataset.id : null;
      var focusClass = focusedCard ? FIELD_CLASSES.filter(function (c) { return focused.classList.contains(c); })[0] : null;

      if (plant.devices.length === 0) {
        grid.innerHTML = '<div class="devices-empty">暂无设备，请在沙盒投放或点击上方【添加用电设备】</div>';
        return;
      }
      grid.innerHTML = plant.devices.map(calcCardHtml).join('');
      if (focusId && focusClass) restoreFocus(focusId, focusClass);
    }

    function refreshCalcCardValues() {
      var grid = document.getElementById('devicesGrid');
      var cards = grid.querySelectorAll('.device-card');
      if (cards.length === 0 || cards.length !== plant.devices.length) {
        renderCalcCards();
        return;
      }
      plant.devices.forEach(function (device) {
        var card = cardOf(device.id);
        if (!card) return;
        if (!card.contains(document.activeElement)) {
          fieldOf(card, 'device-name').value = device.name;
          fieldOf(card, 'val-power').value = (device.ratedPower / 1000).toFixed(2);
          fieldOf(card, 'val-hours').value = String(device.hours);
        }
        card.querySelector('.single-kwh').textContent = dailyFigure(device);
        card.classList.toggle('online', device.isOn);
        var button = card.querySelector('.btn-switch');
        button.className = 'btn-switch ' + (device.isOn ? 'on' : 'off');
        button.textContent = device.isOn ? '已开机 (运行中)' : '已关机 (静默)';
      });
    }

    function onCalcFieldChange(id) {
      if (plant.syncing) return;
      var device = model.findDevice(plant, id);
      var card = cardOf(id);
      if (!device || !card) return;
      var name = fieldOf(card, 'device-name').value;
      device.name = name === '' ? device.name : name;
      device.hours = Math.min(24, Math.max(0, numberField(card, 'val-hours')));
      device.setRatedPowerW(Math.max(0, numberField(card, 'val-power')) * 1000);
      card.querySelector('.single-kwh').textContent = dailyFigure(device);
      if (device === plant.selectedDevice) page.controls.showSelectedPanel();
      page.refresh();
    }

    function toggleCalcDevice(id) {
      var device = model.findDevice(plant, id);
      if (!device) return;
      device.isOn = !device.isOn;
      if (device === plant.selectedDevice) page.controls.showSelectedPanel();
      page.refresh({ rebuildCalc: true });
    }

    function removeCalcDevice(id) {
      var device = model.findDevice(plant, id);
      if (!device) return;
      page.removeDevice(device);
      page.refresh({ rebuildCalc: true });
      page.toast('🗑 设备已拔除（沙盒已同步）');
    }

    function addCalcDevice() {
      var at = page.canvasInput.spawnPosition();
      var device = model.createDevice(plant, CALC_KINDS[plant.devices.length % 4], at.x, at.y);
      plant.devices.push(device);
      plant.selectedDevice = device;
      page.refresh({ rebuildCalc: true });
      page.toast('➕ 已添加：' + device.name + '（沙盒已同步）');
    }

    // Overrides the price in force until the clock moves; the daily bill keeps the table prices.
    function onPriceChange() {
      var n = parseFloat(/** @type {HTMLInputElement} */ (document.getElementById('electricityPrice')).value);
      plant.electricityPrice = isNaN(n) ? 0 : n;
      page.refresh();
    }

    // The cards are rebuilt often, so the grid listens for them: markup made by script carries
    // no inline handlers (the page policy allows only the page's own, by hash).
    function attachCardHandlers() {
      var grid = document.getElementById('devicesGrid');
      var cardId = function (event) {
        var card = event.target.closest('.device-card');
        return card ? Number(card.dataset.id) : null;
      };
      grid.addEventListener('input', function (event) {
        var id = cardId(event);
        if (id !== null && /** @type {HTMLElement} */ (event.target).classList.contains('calc-input')) onCalcFieldChange(id);
      });
      grid.addEventListener('click', function (event) {
        var id = cardId(event);
        if (id === null) return;
        var target = /** @type {HTMLElement} */ (event.target);
        if (target.closest('.btn-remove')) removeCalcDevice(id);
        else if (target.closest('.btn-switch')) toggleCalcDevice(id);
      });
    }

    return {
      updateCalcDashboard: updateCalcDashboard,
      renderCalcCards: renderCalcCards,
      refreshCalcCardValues: refreshCalcCardValues,
      onCalcFieldChange: onCalcFieldChange,
      toggleCalcDevice: toggleCalcDevice,
      removeCalcDevice: removeCalcDevice,
      addCalcDevice: addCalcDevice,
      onPriceChange: onPriceChange,
      attachCardHandlers: attachCardHandlers
    };
  }

  lab.calculator = { create: create };
})();
