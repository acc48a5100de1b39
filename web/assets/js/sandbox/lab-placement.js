/*
 * Where a new sandbox device lands: the first free place, in reading order, of
 * the area where the page's own placement puts devices — never on another
 * card and never on the bin (where a drop would remove it). Only when the
 * canvas has no free place left does the page's own placement decide.
 *
 * Plain script; load it at the end of the sandbox page, after its own scripts
 * (it takes over their randomSpawnPosition global).
 */
(function () {
  'use strict';

  var lab = /** @type {any} */ (window);
  var GAP = 12;          // between two cards
  var STEP = 20;         // how finely the area is searched
  var AREA = { left: 240, top: 100, edge: 8 };

  var pagePlacement = lab.randomSpawnPosition;

  function overlaps(x, y, device) {
    return x < device.x + device.w + GAP && device.x < x + lab.CARD_W + GAP &&
      y < device.y + device.h + GAP && device.y < y + lab.CARD_H + GAP;
  }

  function nearBin(x, y) {
    var bin = lab.binCentre();
    var reach = lab.BIN_DROP_DISTANCE + Math.hypot(lab.CARD_W, lab.CARD_H) / 2;
    return Math.hypot(x + lab.CARD_W / 2 - bin.x, y + lab.CARD_H / 2 - bin.y) < reach;
  }

  function freePlace() {
    var right = lab.viewW - lab.CARD_W - AREA.edge;
    var bottom = lab.viewH - lab.CARD_H - AREA.edge;
    for (var y = AREA.top; y <= bottom; y += STEP) {
      for (var x = AREA.left; x <= right; x += STEP) {
        if (nearBin(x, y)) continue;
        var taken = lab.devices.some(function (device) { return overlaps(x, y, device); });
        if (!taken) return { x: x, y: y };
      }
    }
    return null;
  }

  lab.randomSpawnPosition = function () {
    return freePlace() || pagePlacement();
  };
})();
