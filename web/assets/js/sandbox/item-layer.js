/*
 * ItemLayer: an offscreen canvas as large as a visible one, holding a list of
 * drawn items (each with an id, a key naming everything it shows, and the
 * boxes it may paint into, glow included). On each update only the boxes of
 * the items that changed, appeared, went or moved in the drawing order are
 * cleared and painted again, with every item that reaches into them, in
 * order and clipped to them; a change of size or transform, or a change that
 * covers much of the canvas, paints everything. The pixels are those of
 * painting every item in order.
 *
 * Plain script; publishes PowerLab.ItemLayer. Needs nothing before it.
 */
(function () {
  'use strict';

  var lab = window.PowerLab || (window.PowerLab = {});

  // Above this share of the canvas in changed boxes, one full repaint is cheaper.
  var FULL_REPAINT_SHARE = 0.4;

  function ItemLayer() {
    this.canvas = document.createElement('canvas');
    // Text picks its fallback fonts (Chinese glyphs among them) by the canvas's language.
    this.canvas.lang = document.documentElement.lang;
    this.drawn = null; // id -> { key, boxes, index } of the last update
    this.ratio = 0;
  }

  // The indices of a longest increasing run (not necessarily adjacent) of `values`.
  function longestIncreasing(values) {
    var tails = [];
    var previous = [];
    values.forEach(function (value, i) {
      var low = 0;
      var high = tails.length;
      while (low < high) {
        var mid = (low + high) >> 1;
        if (values[tails[mid]] < value) low = mid + 1;
        else high = mid;
      }
      previous[i] = low > 0 ? tails[low - 1] : -1;
      tails[low] = i;
    });
    var kept = {};
    for (var k = tails.length ? tails[tails.length - 1] : -1; k !== -1; k = previous[k]) kept[k] = true;
    return kept;
  }

  // The boxes to paint again, in CSS pixels, between the last update and `items`.
  ItemLayer.prototype.changedBoxes = function (items) {
    var drawn = this.drawn;
    var boxes = [];
    var present = {};
    var oldIndices = [];
    var stayed = [];
    items.forEach(function (item) {
      present[item.id] = true;
      var before = drawn[item.id];
      if (!before) {
        boxes.push.apply(boxes, item.boxes);
        return;
      }
      if (before.key !== item.key) boxes.push.apply(boxes, before.boxes.concat(item.boxes));
      oldIndices.push(before.index);
      stayed.push(item);
    });
    Object.keys(drawn).forEach(function (id) {
      if (!present[id]) boxes.push.apply(boxes, drawn[id].boxes);
    });
    // Items that changed place in the drawing order (a card brought to the top).
    var inOrder = longestIncreasing(oldIndices);
    stayed.forEach(function (item, i) {
      if (!inOrder[i]) boxes.push.apply(boxes, item.boxes.concat(drawn[item.id].boxes));
    });
    return boxes;
  };

  function toDevice(box, ratio, width, height) {
    var left = Math.max(0, Math.floor(box.left * ratio));
    var top = Math.max(0, Math.floor(box.top * ratio));
    var right = Math.min(width, Math.ceil(box.right * ratio));
    var bottom = Math.min(height, Math.ceil(box.bottom * ratio));
    return right > left && bottom > top ? { left: left, top: top, right: right, bottom: bottom } : null;
  }

  function meets(a, b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  }

  // Paints the layer again where `items` differ from the last update, each item with
  // `paint(ctx, item)` under `target`'s transform; true if anything was painted.
  ItemLayer.prototype.update = function (target, items, paint) {
    var canvas = this.canvas;
    var transform = target.getTransform();
    var full = !this.drawn || canvas.width !== target.canvas.width || canvas.height !== target.canvas.height ||
      this.ratio !== transform.a;
    var regions = null;
    if (!full) {
      var boxes = this.changedBoxes(items);
      if (boxes.length === 0) return false; // the same items, keys and order as last time
      var ratio = transform.a;
      regions = [];
      var area = 0;
      boxes.forEach(function (box) {
        var region = toDevice(box, ratio, canvas.width, canvas.height);
        if (!region) return;
        regions.push(region);
        area += (region.right - region.left) * (region.bottom - region.top);
      });
      if (regions.length === 0) {
        this.remember(items);
        return false;
      }
      full = area > FULL_REPAINT_SHARE * canvas.width * canvas.height;
    }
    if (full && (canvas.width !== target.canvas.width || canvas.height !== target.canvas.height)) {
      canvas.width = target.canvas.width;
      canvas.height = target.canvas.height;
    }
    var ctx = canvas.getContext('2d');
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    if (full) {
      ctx.clearRect(0, 0, canvas.width, canvas.height);
    } else {
      ctx.beginPath();
      regions.forEach(function (r) { ctx.rect(r.left, r.top, r.right - r.left, r.bottom - r.top); });
      ctx.clip();
      regions.forEach(function (r) { ctx.clearRect(r.left, r.top, r.right - r.left, r.bottom - r.top); });
    }
    ctx.setTransform(transform);
    items.forEach(function (item) {
      if (!full && !item.boxes.some(function (box) {
        var inDevice = toDevice(box, transform.a, canvas.width, canvas.height);
        return inDevice && regions.some(function (region) { return meets(inDevice, region); });
      })) return;
      ctx.save();
      paint(ctx, item);
      ctx.restore();
    });
    ctx.restore();
    this.ratio = transform.a;
    this.remember(items);
    return true;
  };

  ItemLayer.prototype.remember = function (items) {
    var drawn = {};
    items.forEach(function (item, index) {
      drawn[item.id] = { key: item.key, boxes: item.boxes, index: index };
    });
    this.drawn = drawn;
  };

  // The next update paints everything.
  ItemLayer.prototype.invalidate = function () {
    this.drawn = null;
  };

  // Copies the layer onto `ctx`, device pixel for device pixel.
  ItemLayer.prototype.drawOnto = function (ctx) {
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.drawImage(this.canvas, 0, 0);
    ctx.restore();
  };

  lab.ItemLayer = ItemLayer;
})();
