/*
 * The sandbox remembers its plant: the devices (kind, place, switch, settings),
 * the clock, the breaker and its limit are kept in local storage after every
 * refresh and when the page is left, and restored on the next visit instead of
 * the default scene. The record carries a version; one of another version, or
 * one that does not read, is set aside and the default scene shows. "Restore the
 * default scene" asks first, then forgets the record and starts afresh.
 *
 * Plain script; publishes PowerLab.memory. Needs PowerLab.model. The page
 * (page.js) reads the record at start-up, saves after each refresh and binds
 * the rest with bind(page).
 */
(function () {
  'use strict';

  var lab = window.PowerLab;
  var model = lab.model;
  var STORAGE_KEY = 'kavel_power_lab_state';
  var VERSION = 1;
  var DEVICE_FIELDS = ['type', 'x', 'y', 'isOn', 'hours', 'resistance', 'fixedGenPower', 'chargePower', 'soc'];
  var SETTINGS = ['hours', 'resistance', 'fixedGenPower', 'chargePower', 'soc'];
  var RESET_QUESTION = '恢复默认场景？当前的设备和设置将被清除。';

  function isNumber(value) {
    return typeof value === 'number' && isFinite(value);
  }

  function snapshot(plant) {
    return {
      version: VERSION,
      hour: plant.currentHour,
      breaker: plant.breakerState,
      maxCurrent: plant.maxCurrent,
      devices: plant.devices.map(function (device) {
        var record = {};
        DEVICE_FIELDS.forEach(function (field) { record[field] = device[field]; });
        return record;
      })
    };
  }

  function save(plant) {
    try {
      localStorage.setItem(STORAGE_KEY, JSON.stringify(snapshot(plant)));
    } catch (e) {
      // storage full or disabled: the sandbox still works, it only forgets
    }
  }

  function forget() {
    try {
      localStorage.removeItem(STORAGE_KEY);
    } catch (e) {
      // nothing stored
    }
  }

  // The stored record when it is one this page can use, else null.
  function read() {
    var text = null;
    try {
      text = localStorage.getItem(STORAGE_KEY);
    } catch (e) {
      return null;
    }
    if (!text) return null;
    var record;
    try {
      record = JSON.parse(text);
    } catch (e) {
      return null;
    }
    if (!record || record.version !== VERSION || !Array.isArray(record.devices)) return null;
    if (!isNumber(record.hour) || record.hour < 0 || record.hour >= 24) return null;
    return record;
  }

  function deviceFrom(plant, record) {
    if (!record || typeof record.type !== 'string' || !isNumber(record.x) || !isNumber(record.y)) return null;
    var device = model.createDevice(plant, record.type, record.x, record.y);
    device.isOn = record.isOn !== false;
    SETTINGS.forEach(function (field) {
      if (isNumber(record[field])) device[field] = record[field];
    });
    return device;
  }

  // The stored devices, breaker and limit in place of the default scene (the clock comes back
  // after start-up, which sets 12:00 first).
  function restore(plant, record) {
    plant.devices = record.devices.map(function (entry) { return deviceFrom(plant, entry); }).filter(Boolean);
    plant.selectedDevice = plant.devices[0] || null;
    if (record.breaker === 'on' || record.breaker === 'tripped' || record.breaker === 'off') {
      plant.breakerState = record.breaker;
    }
    if (isNumber(record.maxCurrent) && record.maxCurrent > 0) plant.maxCurrent = record.maxCurrent;
  }

  // Leaving the page keeps where a dragged card was put (a drag changes no refresh); the reset
  // button asks, forgets and starts afresh.
  function bind(page) {
    var saveIfStarted = function () {
      if (page.view.vizInitialised) save(page.plant);
    };
    window.addEventListener('pagehide', function () { save(page.plant); });
    document.addEventListener('visibilitychange', function () {
      if (document.visibilityState === 'hidden') saveIfStarted();
    });
    document.addEventListener('pointerup', saveIfStarted);
    var button = document.getElementById('btnResetScene');
    if (!button) return;
    button.addEventListener('click', function () {
      if (!window.confirm(RESET_QUESTION)) return;
      forget();
      model.createDefaultScene(page.plant);
      /** @type {HTMLInputElement} */ (document.getElementById('slideTimeAxis')).value = '12';
      page.controls.updateTimeAxis(12);
      page.refresh({ rebuildCalc: true });
    });
  }

  lab.memory = { STORAGE_KEY: STORAGE_KEY, read: read, save: save, restore: restore, bind: bind };
})();
