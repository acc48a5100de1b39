/*
 * The sandbox remembers its plant: the devices (kind, place, switch, settings),
 * the clock, the breaker and its limit are kept in local storage after every
 * refresh and when the page is left, and restored on the next visit instead of
 * the default scene. The record carries a version; one of another version, or
 * one that does not read, is set aside and the default scene shows. "Restore the
 * default scene" asks first, then forgets the record and starts afresh.
 *
 * Plain script; load it at the end of the sandbox page, after its own scripts
 * (it takes over their createDefaultScene and syncViews globals).
 */
(function () {
  'use strict';

  // The sandbox page's own globals (its inline scripts publish them untyped).
  var lab = /** @type {any} */ (window);
  var STORAGE_KEY = 'kavel_power_lab_state';
  var VERSION = 1;
  var DEVICE_FIELDS = ['type', 'x', 'y', 'isOn', 'hours', 'resistance', 'fixedGenPower', 'chargePower', 'soc'];
  var RESET_QUESTION = '恢复默认场景？当前的设备和设置将被清除。';

  function isNumber(value) {
    return typeof value === 'number' && isFinite(value);
  }

  function snapshot() {
    return {
      version: VERSION,
      hour: lab.currentHour,
      breaker: lab.breakerState,
      maxCurrent: lab.maxCurrent,
      devices: lab.devices.map(function (device) {
        var record = {};
        DEVICE_FIELDS.forEach(function (field) { record[field] = device[field]; });
        return record;
      }),
    };
  }

  function save() {
    try {
      localStorage.setItem(STORAGE_KEY, JSON.stringify(snapshot()));
    } catch (e) {
      // storage full or disabled: the sandbox still works, it only forgets
    }
  }

  // The stored record when it is one this page can use, else null.
  function readRecord() {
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

  function deviceFrom(record) {
    if (!record || typeof record.type !== 'string' || !isNumber(record.x) || !isNumber(record.y)) return null;
    var device = lab.createDevice(record.type, record.x, record.y);
    device.isOn = record.isOn !== false;
    ['hours', 'resistance', 'fixedGenPower', 'chargePower', 'soc'].forEach(function (field) {
      if (isNumber(record[field])) device[field] = record[field];
    });
    return device;
  }

  var restored = readRecord();
  var defaultScene = lab.createDefaultScene;

  lab.createDefaultScene = function () {
    if (!restored) {
      defaultScene();
      return;
    }
    lab.devices = restored.devices.map(deviceFrom).filter(Boolean);
    lab.selectedDevice = lab.devices[0] || null;
    if (restored.breaker === 'on' || restored.breaker === 'tripped' || restored.breaker === 'off') {
      lab.breakerState = restored.breaker;
    }
    if (isNumber(restored.maxCurrent) && restored.maxCurrent > 0) lab.maxCurrent = restored.maxCurrent;
  };

  var refresh = lab.syncViews;
  lab.syncViews = function (options) {
    refresh(options);
    // Only once the page has started: start-up refreshes the default clock first.
    if (lab.vizInitialised) save();
  };

  // The start-up sets the clock to 12:00 after the scene; the stored one comes back after it.
  window.addEventListener('load', function () {
    if (restored) {
      /** @type {HTMLInputElement} */ (document.getElementById('slideTimeAxis')).value = String(restored.hour);
      lab.updateTimeAxis(restored.hour);
    }
    restored = null;
  });

  // A dragged card changes no refresh; leaving the page keeps where it was put.
  window.addEventListener('pagehide', save);
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden' && lab.vizInitialised) save();
  });
  document.addEventListener('pointerup', function () {
    if (lab.vizInitialised) save();
  });

  function bindReset() {
    var button = document.getElementById('btnResetScene');
    if (!button) return;
    button.addEventListener('click', function () {
      if (!window.confirm(RESET_QUESTION)) return;
      try {
        localStorage.removeItem(STORAGE_KEY);
      } catch (e) {
        // nothing stored
      }
      defaultScene();
      /** @type {HTMLInputElement} */ (document.getElementById('slideTimeAxis')).value = '12';
      lab.updateTimeAxis(12);
      lab.syncViews({ rebuildCalc: true });
    });
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', bindReset);
  else bindReset();
})();
