/*
 * The sandbox's plant model: the page-wide plant state (one object, created by
 * createPlant), the device kinds, the device record and its laws, the default
 * scene, the instantaneous aggregation, the overload trip and the voltage
 * switch. Every function takes the plant it works on; nothing here touches
 * the page.
 *
 * Plain script; publishes PowerLab.model. Needs PowerLab.tariff.
 */
(function () {
  'use strict';

  var lab = window.PowerLab;
  var tariff = lab.tariff;

  var DEVICE_KINDS = {
    line: { name: '🏭 车间流水线', resistance: 36, accent: '#f59e0b' },
    cold: { name: '🥶 冷链速冻机', resistance: 24, accent: '#9ca3af' },
    solar: { name: '☀️ 分布式光伏', resistance: 0, accent: '#facc15' },
    bess: { name: '🔋 储能电池 (BESS)', resistance: 0, accent: '#22c55e' }
  };
  var CARD_W = 130;
  var CARD_H = 96;

  // The page-wide state: the supply, the clock, the breaker, the devices and the selection.
  function createPlant() {
    return {
      globalVoltage: 220,
      currentHour: 12,
      electricityPrice: tariff.getPriceInfo(12).price,
      breakerState: 'on',
      maxCurrent: 40,
      lastDailyCost: 0,
      devices: [],
      selectedDevice: null,
      nextDeviceId: 1,
      currentMode: 'viz',
      syncing: false
    };
  }

  function isPowerCut(plant) {
    return plant.breakerState !== 'on';
  }

  function Device(plant, id, type, x, y) {
    var kind = Object.prototype.hasOwnProperty.call(DEVICE_KINDS, type) ? type : 'line';
    // The plant the device's laws read the voltage, the clock and the breaker from; not a
    // field of the record (kept out of copies and stored records).
    Object.defineProperty(this, 'plant', { value: plant });
    this.id = id;
    this.type = kind;
    this.name = DEVICE_KINDS[kind].name;
    this.x = x;
    this.y = y;
    this.w = CARD_W;
    this.h = CARD_H;
    this.isOn = true;
    this.hours = 24;
    this.resistance = DEVICE_KINDS[kind].resistance;
    this.fixedGenPower = kind === 'solar' ? 1200 : 0;
    this.chargePower = kind === 'bess' ? 1500 : 0;
    this.soc = kind === 'bess' ? 0.5 : 0;
    this.isProducer = kind === 'solar';
    this.isStorage = kind === 'bess';
    this.rotAngle = 0;
  }

  Object.defineProperties(Device.prototype, {
    accent: { get: function () { return DEVICE_KINDS[this.type].accent; } },
    isLoad: { get: function () { return !this.isProducer && !this.isStorage; } },
    ratedPower: {
      get: function () {
        if (this.isProducer) return this.fixedGenPower;
        if (this.isStorage) return this.chargePower;
        var u = this.plant.globalVoltage;
        return u * u / Math.max(this.resistance, 1);
      }
    },
    power: {
      get: function () {
        if (!this.isOn || isPowerCut(this.plant)) return 0;
        return this.powerAtHour(this.plant.currentHour);
      }
    },
    current: {
      get: function () {
        if (!this.isOn || isPowerCut(this.plant)) return 0;
        return Math.abs(this.power) / this.plant.globalVoltage;
      }
    },
    // A feeder carries power: the device is on, the supply is on and something flows.
    isLive: { get: function () { return this.isOn && !isPowerCut(this.plant) && Math.abs(this.power) > 0; } }
  });

  // The device's law at an hour, as if it were on and the supply closed.
  Device.prototype.powerAtHour = function (t) {
    if (this.isProducer) {
      // Night is exactly 0: at 18:00 sin(pi) would leave a rounding residue of 1e-13 W.
      if (t <= 6 || t >= 18) return 0;
      return this.fixedGenPower * Math.max(0, Math.sin(Math.PI * (t - 6) / 12));
    }
    if (this.isStorage) {
      var type = tariff.getPriceInfo(t).type;
      if (type === '谷') return -this.chargePower;
      if (type === '尖' || type === '峰') return this.chargePower;
      return 0;
    }
    var u = /** @type {any} */ (this).plant.globalVoltage;
    return u * u / Math.max(this.resistance, 1);
  };

  // A load's power is always set through its resistance at the present voltage.
  Device.prototype.setRatedPowerW = function (watts) {
    var w = Math.max(1, Number(watts) || 0);
    var u = /** @type {any} */ (this).plant.globalVoltage;
    if (this.isProducer) this.fixedGenPower = Math.round(w);
    else if (this.isStorage) this.chargePower = Math.round(w);
    else this.resistance = Math.min(1000, Math.max(5, Math.round(u * u / w)));
  };

  function sampleDevicePowerAtHour(device, hour) {
    if (!device.isOn) return 0;
    return device.powerAtHour(hour);
  }

  function findDevice(plant, id) {
    for (var i = 0; i < plant.devices.length; i++) {
      if (String(plant.devices[i].id) === String(id)) return plant.devices[i];
    }
    return null;
  }

  // A new device with the plant's next id (not yet in its list).
  function createDevice(plant, type, x, y) {
    var device = new Device(plant, plant.nextDeviceId, type, x, y);
    plant.nextDeviceId += 1;
    return device;
  }

  function createDefaultScene(plant) {
    plant.devices = [
      createDevice(plant, 'line', 280, 100),
      createDevice(plant, 'cold', 280, 250),
      createDevice(plant, 'solar', 460, 140),
      createDevice(plant, 'bess', 460, 280)
    ];
    plant.selectedDevice = plant.devices[0];
  }

  function removeDevice(plant, device) {
    plant.devices = plant.devices.filter(function (d) { return d !== device; });
    if (plant.selectedDevice === device) plant.selectedDevice = null;
  }

  // Sums of the plant at the clock. Only loads and charging storage count towards the trip current.
  function sumInstantaneous(plant) {
    var sums = { totalLoad: 0, totalGen: 0, tripCurrent: 0 };
    if (isPowerCut(plant)) return sums;
    plant.devices.forEach(function (device) {
      if (!device.isOn) return;
      var p = device.power;
      if (device.isProducer) {
        sums.totalGen += p;
      } else if (device.isStorage) {
        if (p > 0) {
          sums.totalGen += p;
        } else {
          sums.totalLoad += Math.abs(p);
          if (p < 0) sums.tripCurrent += device.current;
        }
      } else {
        sums.totalLoad += p;
        sums.tripCurrent += device.current;
      }
    });
    return sums;
  }

  // Opens the breaker when the trip current is above the threshold; true if it tripped now.
  function tripOnOverload(plant, tripCurrent) {
    if (tripCurrent > plant.maxCurrent && plant.breakerState === 'on') {
      plant.breakerState = 'tripped';
      return true;
    }
    return false;
  }

  function computeDailyCostBreakdown(plant) {
    return tariff.dailyCostBreakdown(plant.devices, sampleDevicePowerAtHour);
  }

  // At 380 V every load below 30 Ω is set to 40 Ω; back at 220 V it stays there.
  function applyVoltage(plant, v) {
    plant.globalVoltage = Number(v) === 380 ? 380 : 220;
    if (plant.globalVoltage === 380) {
      plant.devices.forEach(function (device) {
        if (device.isLoad && device.resistance < 30) device.resistance = 40;
      });
    }
  }

  // P_L: loads and charging storage; P_G: PV and discharging storage (the formula panel's figures).
  function networkSums(plant) {
    var sums = { load: 0, gen: 0, net: 0 };
    plant.devices.forEach(function (device) {
      var p = device.power;
      if (device.isProducer || (device.isStorage && p > 0)) sums.gen += Math.abs(p);
      else sums.load += Math.abs(p);
    });
    sums.net = sums.load - sums.gen;
    return sums;
  }

  lab.model = {
    CARD_W: CARD_W,
    CARD_H: CARD_H,
    createPlant: createPlant,
    isPowerCut: isPowerCut,
    sampleDevicePowerAtHour: sampleDevicePowerAtHour,
    findDevice: findDevice,
    createDevice: createDevice,
    createDefaultScene: createDefaultScene,
    removeDevice: removeDevice,
    sumInstantaneous: sumInstantaneous,
    tripOnOverload: tripOnOverload,
    computeDailyCostBreakdown: computeDailyCostBreakdown,
    applyVoltage: applyVoltage,
    networkSums: networkSums
  };
})();
