/*
 * The sandbox's time-of-use tariff: the period table, the period of an hour,
 * the daily bill of a device list hour by hour with its split by period, and
 * the money and hour formats the panels use. Pure functions of their
 * arguments: nothing here reads the page or keeps state.
 *
 * Plain script; publishes PowerLab.tariff. Loads first of the sandbox's scripts.
 */
(function () {
  'use strict';

  var lab = window.PowerLab || (window.PowerLab = {});

  var PRICE_STRATEGY = [
    { start: 0, end: 8, price: 0.3, type: '谷', color: '#22c55e' },
    { start: 8, end: 11, price: 0.9, type: '平', color: '#d4d4d4' },
    { start: 11, end: 15, price: 1.3, type: '峰', color: '#f97316' },
    { start: 15, end: 19, price: 0.9, type: '平', color: '#d4d4d4' },
    { start: 19, end: 22, price: 1.5, type: '尖', color: '#ef4444' },
    { start: 22, end: 24, price: 0.3, type: '谷', color: '#22c55e' }
  ];
  var PERIOD_TYPES = ['谷', '平', '峰', '尖'];
  var DAYS_PER_MONTH = 30;
  var DAYS_PER_YEAR = 365;

  function getPriceInfo(hour) {
    var h = ((Number(hour) % 24) + 24) % 24;
    for (var i = 0; i < PRICE_STRATEGY.length; i++) {
      if (PRICE_STRATEGY[i].start <= h && h < PRICE_STRATEGY[i].end) return PRICE_STRATEGY[i];
    }
    return PRICE_STRATEGY[0];
  }

  // Signed cost of one device in one hour: PV and discharge are credits, loads and charging are
  // charges. `power` is the device's power at that hour with the supply on.
  function deviceHourCost(device, power, price) {
    var duty = Math.min(1, Math.max(0, device.hours / 24));
    var kwh = Math.abs(power) * duty / 1000;
    if (device.isProducer) return -kwh * price;
    if (device.isStorage) return power < 0 ? kwh * price : -kwh * price;
    return kwh * price;
  }

  // The day's bill of `devices`, hour by hour; `powerAtHour(device, hour)` gives a device's
  // power at an hour as if the supply were on.
  function dailyCostBreakdown(devices, powerAtHour) {
    var total = 0;
    var byType = { '谷': 0, '平': 0, '峰': 0, '尖': 0 };
    for (var h = 0; h < 24; h++) {
      var period = getPriceInfo(h);
      var hourDelta = 0;
      devices.forEach(function (device) {
        if (device.isOn) hourDelta += deviceHourCost(device, powerAtHour(device, h), period.price);
      });
      total += hourDelta;
      byType[period.type] += hourDelta;
    }
    return { dailyCost: Math.max(0, total), byType: byType };
  }

  function fmtYuan(n) {
    var v = Math.max(0, Number(n) || 0);
    if (v >= 10000) return '￥ ' + (v / 10000).toFixed(2) + '万';
    if (v >= 1000) return '￥ ' + v.toFixed(0);
    return '￥ ' + v.toFixed(2);
  }

  function signedYuan(n) {
    return (n < 0 ? '−' : '') + fmtYuan(Math.abs(n));
  }

  function twoDigits(n) {
    return (n < 10 ? '0' : '') + n;
  }

  // "HH:MM" of a clock in hours. Minutes are counted from the whole value, so that the slider's
  // tenths (12.1 is 12.0999... in binary) read 12:06 and not 12:05.
  function formatClock(hour) {
    var totalMinutes = Math.floor(Number(hour) * 60 + 1e-6);
    return twoDigits(Math.floor(totalMinutes / 60)) + ':' + twoDigits(totalMinutes % 60);
  }

  function periodRanges(type) {
    return PRICE_STRATEGY
      .filter(function (row) { return row.type === type; })
      .map(function (row) { return twoDigits(row.start) + '–' + twoDigits(row.end); })
      .join(' / ');
  }

  function periodColour(type) {
    return PRICE_STRATEGY.filter(function (row) { return row.type === type; })[0].color;
  }

  lab.tariff = {
    priceStrategy: PRICE_STRATEGY,
    PERIOD_TYPES: PERIOD_TYPES,
    DAYS_PER_MONTH: DAYS_PER_MONTH,
    DAYS_PER_YEAR: DAYS_PER_YEAR,
    getPriceInfo: getPriceInfo,
    deviceHourCost: deviceHourCost,
    dailyCostBreakdown: dailyCostBreakdown,
    fmtYuan: fmtYuan,
    signedYuan: signedYuan,
    twoDigits: twoDigits,
    formatClock: formatClock,
    periodRanges: periodRanges,
    periodColour: periodColour
  };
})();
