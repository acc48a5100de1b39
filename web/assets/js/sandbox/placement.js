/*
 * Where a new sandbox device lands: the first free place, in reading order, of
 * the area where devices are put — never on another card and never on the bin
 * (where a drop would remove it). Only when the canvas has no free place left
 * does it land at a random place in that area.
 *
 * Plain script; publishes PowerLab.placement. Needs PowerLab.model and
 * PowerLab.scene.
 */
(function () {
  'use strict';

  var lab = window.PowerLab;
  var CARD_W = lab.model.CARD_W;
  var CARD_H = lab.model.CARD_H;
  var GAP = 12;          // between two cards
  var STEP = 20;         // how finely the area is searched
  var AREA = { left: 240, top: 100, edge: 8 };

  function overlaps(x, y, device) {
    return x < device.x + device.w + GAP && device.x < x + CARD_W + GAP &&
      y < device.y + device.h + GAP && device.y < y + CARD_H + GAP;
  }

  function nearBin(x, y, bin) {
    var reach = lab.scene.BIN_DROP_DISTANCE + Math.hypot(CARD_W, CARD_H) / 2;
    return Math.hypot(x + CARD_W / 2 - bin.x, y + CARD_H / 2 - bin.y) < reach;
  }

  // `view`: the canvas's size; `bin`: the bin's centre.
  function freePlace(devices, view, bin) {
    var right = view.viewW - CARD_W - AREA.edge;
    var bottom = view.viewH - CARD_H - AREA.edge;
    for (var y = AREA.top; y <= bottom; y += STEP) {
      for (var x = AREA.left; x <= right; x += STEP) {
        if (nearBin(x, y, bin)) continue;
        var taken = devices.some(function (device) { return overlaps(x, y, device); });
        if (!taken) return { x: x, y: y };
      }
    }
    return null;
  }

  function randomPlace(view) {
    return {
      x: 240 + Math.random() * Math.max(120, view.viewW - 420),
      y: 160 + Math.random() * Math.max(80, view.viewH - 320)
    };
  }

  function spawnPosition(devices, view, bin) {
    return freePlace(devices, view, bin) || randomPlace(view);
  }

  lab.placement = { spawnPosition: spawnPosition };
})();
