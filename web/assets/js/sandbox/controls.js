/*
 * The sandbox's control column and page frame: the toast, the breaker banner,
 * the metering readouts, the mode tabs, the clock with its price badge, and
 * the physics panel of the selected device.
 *
 * Plain script; publishes PowerLab.controls. Needs PowerLab.tariff. Its
 * create(page) takes the running page (page.js): the plant, the refresh, and
 * the canvas, calculator and formula panel it hands over to.
 */
(function () {
  'use strict';

  var lab = window.PowerLab;
  var tariff = lab.tariff;

  var TOAST_MS = 2000;
  var BANNER_TEXTS = {
    tripped: {
      title: '⚠️ 过载跳闸：断路器已自动切断',
      desc: '电流超过保护阈值。请关小功率或提高阈值后，点击空开杠杆或下方按钮合闸。',
      button: '🔋 复位并合闸'
    },
    off: {
      title: '🔌 已主动关闸：电源已切断',
      desc: '这是手动关闭，不是过载跳闸。点击空开杠杆或下方按钮即可合闸送电。',
      button: '🔋 合闸送电'
    },
    on: { title: '', desc: '', button: '🔋 合闸送电' }
  };

  function byId(id) {
    return /** @type {HTMLInputElement} */ (document.getElementById(id));
  }

  function create(page) {
    var plant = page.plant;
    var toastTimer = null;

    function showToast(text) {
      var box = byId('toastBox');
      box.textContent = text;
      box.classList.add('show');
      clearTimeout(toastTimer);
      toastTimer = setTimeout(function () { box.classList.remove('show'); }, TOAST_MS);
    }

    function updateBreakerBanner() {
      var state = plant.breakerState;
      var texts = BANNER_TEXTS[state];
      var banner = byId('statusBanner');
      banner.classList.toggle('tripped', state === 'tripped');
      banner.classList.toggle('off', state === 'off');
      byId('statusBannerTitle').textContent = texts.title;
      byId('statusBannerDesc').textContent = texts.desc;
      byId('btnResetBreaker').textContent = texts.button;
    }

    function setReadout(id, text, color) {
      var element = byId(id);
      element.textContent = text;
      element.style.color = color || '';
    }

    function writeMeteringReadouts(netLoad, supply, hourlyRate, dailyCost) {
      var state = plant.breakerState;
      if (state === 'tripped') setReadout('lblNetLoad', '过载跳闸', 'var(--danger-color)');
      else if (state === 'off') setReadout('lblNetLoad', '主动关闸', 'var(--warning-color)');
      else setReadout('lblNetLoad', netLoad.toFixed(0) + ' W', netLoad < 0 ? 'var(--success-color)' : 'var(--primary-color)');
      setReadout('lblGenPower', supply.toFixed(0) + ' W');

      var rate = byId('lblHourCost');
      rate.textContent = '￥ ' + hourlyRate.toFixed(2);
      var unit = document.createElement('small');
      unit.textContent = '/时';
      rate.appendChild(unit);
      byId('lblTotalCost').textContent = '￥ ' + dailyCost.toFixed(2);

      var alarm = state === 'tripped' || (state === 'on' && netLoad > 1500);
      byId('totalLoadCard').classList.toggle('alarm', alarm);
    }

    function markVoltageButtons() {
      [['v220', 220], ['v380', 380], ['calcV220', 220], ['calcV380', 380]].forEach(function (pair) {
        var button = document.getElementById(String(pair[0]));
        if (button) button.classList.toggle('active', plant.globalVoltage === pair[1]);
      });
    }

    function switchMode(mode, button) {
      plant.currentMode = mode === 'calc' ? 'calc' : 'viz';
      var calc = plant.currentMode === 'calc';
      var activeTab = button || byId(calc ? 'tabCalc' : 'tabViz');
      document.querySelectorAll('.mode-tab').forEach(function (tab) { tab.classList.toggle('active', tab === activeTab); });
      byId('modeViz').classList.toggle('active', !calc);
      byId('modeCalc').classList.toggle('active', calc);
      if (!calc) {
        if (page.view.vizInitialised) {
          page.scene.resizeCanvas();
          showSelectedPanel();
        }
      } else {
        page.calculator.renderCalcCards();
        page.calculator.updateCalcDashboard();
      }
    }

    // Moves the clock and every label that shows it, without a refresh.
    function applyClock(value) {
      plant.currentHour = parseFloat(value) || 0;
      var period = tariff.getPriceInfo(plant.currentHour);
      plant.electricityPrice = period.price;
      byId('lblSimulationTime').textContent = tariff.formatClock(plant.currentHour);
      var badge = byId('lblPriceBadge');
      badge.textContent = period.type + '价时段';
      badge.style.background = period.color;
      badge.style.color = '#000';
      byId('lblCurrentPrice').textContent = period.price.toFixed(2) + ' 元/度';
      byId('electricityPrice').value = period.price.toFixed(2);
    }

    function updateTimeAxis(value) {
      applyClock(value);
      page.refresh();
    }

    function hideSelectedPanel() {
      byId('physicsPanel').classList.remove('shown');
    }

    function writeSelectedReadouts() {
      var device = plant.selectedDevice;
      if (!device) return;
      byId('lblDevCurrent').textContent = device.current.toFixed(2) + ' A';
      byId('lblDevPower').textContent = device.power.toFixed(0) + ' W';
    }

    function showSelectedPanel() {
      var device = plant.selectedDevice;
      if (!device) return;
      byId('physicsPanel').classList.add('shown');
      byId('slideHours').value = device.hours;
      byId('lblHoursVal').textContent = device.hours + ' 小时';
      var generator = device.isProducer || device.isStorage;
      byId('resistContainer').style.display = generator ? 'none' : '';
      byId('genContainer').style.display = generator ? '' : 'none';
      if (generator) {
        var watts = device.isProducer ? device.fixedGenPower : device.chargePower;
        byId('lblGenTitle').textContent = device.isProducer ? '峰值发电功率 (W)' : '充放电功率 (W)';
        byId('slideGen').value = watts;
        byId('lblGenVal').textContent = watts + ' W';
      } else {
        byId('slideResist').value = device.resistance;
        byId('lblResistVal').textContent = device.resistance + ' Ω';
      }
      writeSelectedReadouts();
      page.formulas.renderPhysicsFormula();
    }

    function updateSelectedPhysics() {
      var device = plant.selectedDevice;
      if (!device) return;
      device.hours = parseFloat(byId('slideHours').value);
      if (device.isProducer) device.fixedGenPower = parseInt(byId('slideGen').value, 10);
      else if (device.isStorage) device.chargePower = Number(byId('slideGen').value);
      else device.resistance = parseInt(byId('slideResist').value, 10);
      showSelectedPanel();
      page.refresh();
    }

    function toggleSelected() {
      if (!plant.selectedDevice) return;
      plant.selectedDevice.isOn = !plant.selectedDevice.isOn;
      showSelectedPanel();
      page.refresh();
    }

    return {
      showToast: showToast,
      updateBreakerBanner: updateBreakerBanner,
      writeMeteringReadouts: writeMeteringReadouts,
      markVoltageButtons: markVoltageButtons,
      switchMode: switchMode,
      applyClock: applyClock,
      updateTimeAxis: updateTimeAxis,
      hideSelectedPanel: hideSelectedPanel,
      writeSelectedReadouts: writeSelectedReadouts,
      showSelectedPanel: showSelectedPanel,
      updateSelectedPhysics: updateSelectedPhysics,
      toggleSelected: toggleSelected
    };
  }

  lab.controls = { create: create };
})();
