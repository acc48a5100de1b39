/*
 * The sandbox's topology canvas as drawn: the one-line picture of the plant
 * (grid, factory zone, busbar, each device's feeder and card, the breaker
 * cabinet and the bin), the moving flow dashes with their glow, the canvas
 * size and the frame loop. What does not move is kept in two item layers,
 * below and above the wires (item-layer.js): a change repaints only the
 * region of what changed. A frame composes them with the wires' dashes and
 * the line's turning mark, and no frame is drawn while nothing moves or
 * changes.
 *
 * Plain script; publishes PowerLab.scene. Needs PowerLab.model,
 * PowerLab.ItemLayer and PowerLab.cardDrawing. createView() makes the canvas's own state; create(page)
 * takes the running page (page.js) with its plant and that view.
 */
(function () {
  'use strict';

  var lab = window.PowerLab;
  var model = lab.model;
  var ItemLayer = lab.ItemLayer;
  var cardDrawing = lab.cardDrawing;
  var hexToRgba = cardDrawing.hexToRgba;
  var roundRectPath = cardDrawing.roundRectPath;
  var strokePath = cardDrawing.strokePath;
  var cardLines = cardDrawing.cardLines;
  var switchBand = cardDrawing.switchBand;

  var BREAKER = { x: 100, y: 160, w: 110, h: 130 };
  var BUSBAR_Y = 140;
  var BIN_RADIUS = 32;
  var BIN_DROP_DISTANCE = 55;
  var FLOW_STEP = 1.15;
  // Far enough to move a stroke off any canvas while its shadow is put back where it was.
  var OFF_CANVAS = 100000;
  // The dashes' glow: each dash once had its own shadowBlur of 10 (a blur of standard deviation
  // 5 device pixels); one blur of all the dashes together gives the same light for a fraction
  // of the work.
  var FLOW_GLOW_SIGMA = 5;
  var FLOW_GLOW_REACH = 12; // device pixels: where that blur has faded out
  // How far beyond its shape an item may paint: a shadow of blur b reaches about 1.5 b, plus
  // half the widest stroke and a pixel of antialiasing.
  var CARD_REACH = 1.5 * 14 + 3;
  var CABINET_REACH = 1.5 * 16 + 3;
  var BIN_REACH = 1.5 * 18 + 3;
  var WIRE_REACH = 5;
  // Card pictures kept for reuse (cards that look alike share one); past this many the cache
  // starts afresh.
  var CARD_SPRITE_LIMIT = 128;
  var NAME_WIDTH_LIMIT = 512;

  var STATUS_COLORS = { on: '#22c55e', off: '#f97316', tripped: '#ef4444' };
  var STATUS_TEXTS = { on: '⚡ ONLINE', off: '🛑 OFF', tripped: '⚠️ OVERLOAD' };

  // The canvas's own state: its size in CSS pixels, the grid, the flow phase and the drag.
  function createView() {
    return {
      viewW: 800,
      viewH: 600,
      showGrid: true,
      gridStep: 30,
      particleOffset: 0,
      isDragging: false,
      dragOffset: { x: 0, y: 0 },
      vizInitialised: false,
      // Draw the selected top card over the layers (off only to compare with drawing it in them).
      liftTopCard: true,
      context: null,
      lastDaylight: ''
    };
  }

  function getWirePath(device) {
    var cx = device.x + device.w / 2;
    return [[BREAKER.x, BREAKER.y], [BREAKER.x, BUSBAR_Y], [cx, BUSBAR_Y], [cx, device.y]];
  }

  // The boxes of a wire's three segments, as wide as its widest stroke.
  function wireBoxes(device) {
    var points = getWirePath(device);
    var boxes = [];
    for (var i = 1; i < points.length; i++) {
      var a = points[i - 1];
      var b = points[i];
      boxes.push({ left: Math.min(a[0], b[0]) - WIRE_REACH, right: Math.max(a[0], b[0]) + WIRE_REACH,
        top: Math.min(a[1], b[1]) - WIRE_REACH, bottom: Math.max(a[1], b[1]) + WIRE_REACH });
    }
    return boxes;
  }

  // Loads and charging storage draw from the breaker; PV and discharge push back towards it.
  function flowsTowardsBreaker(device) {
    return device.isProducer || (device.isStorage && device.power > 0);
  }

  function flowSpeed(device) {
    return Math.min(10, Math.max(1.5, 2 * device.current));
  }

  function create(page) {
    var plant = page.plant;
    var view = page.view;
    var belowWires = new ItemLayer();
    var aboveWires = new ItemLayer();
    var flowDashes = new window.CanvasLayer();
    var nameWidths = {};
    var cardSprites = new Map();
    var drawnOnce = false;

    function binCentre() {
      return { x: view.viewW - 70, y: view.viewH - 70 };
    }

    function distanceToBin(device) {
      var bin = binCentre();
      return Math.hypot(device.x + device.w / 2 - bin.x, device.y + device.h / 2 - bin.y);
    }

    function binIsHot() {
      return Boolean(view.isDragging && plant.selectedDevice && distanceToBin(plant.selectedDevice) < BIN_DROP_DISTANCE);
    }

    function resizeCanvas() {
      var canvas = /** @type {HTMLCanvasElement} */ (document.getElementById('sandboxCanvas'));
      var container = document.getElementById('canvasContainer');
      var ratio = window.devicePixelRatio || 1;
      view.viewW = container.clientWidth;
      view.viewH = container.clientHeight;
      canvas.width = Math.round(view.viewW * ratio);
      canvas.height = Math.round(view.viewH * ratio);
      canvas.style.width = view.viewW + 'px';
      canvas.style.height = view.viewH + 'px';
      view.context = canvas.getContext('2d');
      if (!view.context) return;
      view.context.setTransform(ratio, 0, 0, ratio, 0, 0);
      // A new size clears the canvas: draw the scene again at once, so no blank frame shows.
      if (view.vizInitialised) drawScene(view.context);
    }

    function daylightAlpha() {
      var hour = plant.currentHour;
      if (hour < 6 || hour > 18) return 0.02;
      return 0.1 * Math.sin(Math.PI * (hour - 6) / 12);
    }

    function applyDaylight() {
      var shadow = 'inset 0 0 50px rgba(0, 0, 0, 0.95), inset 0 0 80px rgba(180, 180, 180, ' + daylightAlpha().toFixed(3) + ')';
      if (shadow === view.lastDaylight) return;
      view.lastDaylight = shadow;
      document.getElementById('canvasContainer').style.boxShadow = shadow;
    }

    function drawGrid(ctx) {
      if (!view.showGrid) return;
      var step = view.gridStep;
      ctx.lineWidth = 1;
      ctx.strokeStyle = 'rgba(14, 22, 40, 0.95)';
      ctx.beginPath();
      for (var x = 0; x <= view.viewW; x += step) { ctx.moveTo(x, 0); ctx.lineTo(x, view.viewH); }
      for (var y = 0; y <= view.viewH; y += step) { ctx.moveTo(0, y); ctx.lineTo(view.viewW, y); }
      ctx.stroke();
      ctx.strokeStyle = 'rgba(200, 200, 200, 0.04)';
      ctx.beginPath();
      for (var major = 0; major <= view.viewW; major += step * 4) { ctx.moveTo(major, 0); ctx.lineTo(major, view.viewH); }
      ctx.stroke();
    }

    function drawFactoryZone(ctx) {
      ctx.save();
      ctx.setLineDash([8, 6]);
      ctx.strokeStyle = '#111827';
      ctx.lineWidth = 2;
      ctx.strokeRect(200, 36, view.viewW - 230, view.viewH - 110);
      ctx.restore();
      ctx.fillStyle = '#404040';
      ctx.font = '11px sans-serif';
      ctx.textAlign = 'left';
      ctx.fillText('🏭 产业配电拓扑 · 市电节点 → 母线 → 支路设备', 220, 58);
    }

    function drawBusbar(ctx) {
      ctx.lineCap = 'round';
      ctx.strokeStyle = '#2a2a2a';
      ctx.lineWidth = 10;
      ctx.beginPath();
      ctx.moveTo(100, BUSBAR_Y);
      ctx.lineTo(view.viewW - 40, BUSBAR_Y);
      ctx.stroke();
      ctx.strokeStyle = model.isPowerCut(plant) ? '#404040' : '#4a4a4a';
      ctx.lineWidth = 3;
      ctx.stroke();
      ctx.fillStyle = '#475569';
      ctx.font = '9px sans-serif';
      ctx.textAlign = 'left';
      ctx.fillText('母线桥架 BUSBAR', 150, 130);
    }

    function flowDashOffset(device) {
      var offset = view.particleOffset * flowSpeed(device);
      return flowsTowardsBreaker(device) ? -offset : offset;
    }

    // A wire's two still strokes: a wide faint band and its core (grey when it carries nothing).
    function drawWireBase(ctx, device) {
      var points = getWirePath(device);
      var live = device.isLive;
      ctx.save();
      ctx.lineJoin = 'round';
      ctx.lineCap = 'round';
      ctx.strokeStyle = live ? hexToRgba(device.accent, 0.28) : '#121826';
      ctx.lineWidth = live ? 6 : 3;
      strokePath(ctx, points);
      ctx.strokeStyle = live ? device.accent : '#333333';
      ctx.lineWidth = live ? 2.5 : 1.5;
      strokePath(ctx, points);
      ctx.restore();
    }

    // A live wire's moving dashes, from `fromX` on along the busbar: the wires of the cards after
    // it run over the busbar up to their own branch and hide its dashes there. `glow`: 'none',
    // 'with' (each dash with its own shadow) or 'only' (the shadow alone). Returns the box the
    // dashes take, or null.
    function drawFlowDashes(ctx, device, fromX, glow) {
      if (!device.isLive) return null;
      var points = getWirePath(device);
      var cx = points[2][0];
      var skipped = 0;
      if (fromX > BREAKER.x) {
        var start = Math.min(fromX, cx);
        skipped = (BREAKER.y - BUSBAR_Y) + (start - BREAKER.x);
        points = [[start, BUSBAR_Y], points[2], points[3]];
      }
      ctx.save();
      ctx.lineJoin = 'round';
      ctx.lineCap = 'round';
      ctx.setLineDash([6, 14]);
      ctx.lineDashOffset = flowDashOffset(device) + skipped;
      ctx.strokeStyle = device.accent;
      ctx.lineWidth = 3;
      if (glow === 'with' || glow === 'only') {
        ctx.shadowBlur = 10;
        ctx.shadowColor = device.accent;
      }
      if (glow === 'only') {
        ctx.shadowOffsetX = OFF_CANVAS * ctx.getTransform().a; // shadow offsets ignore the transform
        ctx.translate(-OFF_CANVAS, 0);
      }
      strokePath(ctx, points);
      ctx.restore();
      var xs = points.map(function (point) { return point[0]; });
      var ys = points.map(function (point) { return point[1]; });
      return { left: Math.min.apply(null, xs), right: Math.max.apply(null, xs),
        top: Math.min.apply(null, ys), bottom: Math.max.apply(null, ys) };
    }

    function drawTrash(ctx) {
      var bin = binCentre();
      var hot = binIsHot();
      ctx.save();
      ctx.beginPath();
      ctx.arc(bin.x, bin.y, BIN_RADIUS, 0, Math.PI * 2);
      ctx.fillStyle = hot ? 'rgba(239, 68, 68, 0.28)' : 'rgba(239, 68, 68, 0.08)';
      if (hot) { ctx.shadowBlur = 18; ctx.shadowColor = '#ef4444'; }
      ctx.fill();
      ctx.lineWidth = 2;
      ctx.strokeStyle = hot ? '#ef4444' : '#450a0a';
      ctx.stroke();
      ctx.restore();
      ctx.fillStyle = '#ef4444';
      ctx.font = '16px sans-serif';
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.fillText('🗑', bin.x, bin.y);
      ctx.textBaseline = 'alphabetic';
    }

    function drawMainCabinet(ctx) {
      var state = plant.breakerState;
      var status = STATUS_COLORS[state];
      var cut = model.isPowerCut(plant);
      ctx.save();
      roundRectPath(ctx, BREAKER.x - 55, BREAKER.y - 50, BREAKER.w, BREAKER.h, 12);
      ctx.fillStyle = '#111111';
      ctx.shadowBlur = cut ? 16 : 15;
      ctx.shadowColor = cut ? status : 'rgba(200, 200, 200, 0.18)';
      ctx.fill();
      ctx.lineWidth = 3;
      ctx.strokeStyle = cut ? status : '#c8c8c8';
      ctx.stroke();
      ctx.restore();

      ctx.strokeStyle = '#333333';
      ctx.lineWidth = 2;
      [80, 100, 120].forEach(function (x) {
        ctx.beginPath();
        ctx.arc(x, 140, 10, 0, Math.PI * 2);
        ctx.stroke();
      });
      ctx.fillStyle = '#333333';
      ctx.fillRect(80, 175, 40, 12);
      roundRectPath(ctx, 90, cut ? 190 : 165, 20, 10, 3);
      ctx.fillStyle = status;
      ctx.fill();

      ctx.textAlign = 'center';
      ctx.fillStyle = '#737373';
      ctx.font = '8px sans-serif';
      ctx.fillText(plant.globalVoltage + 'V 市电节点', 100, 122);
      ctx.fillStyle = '#ffffff';
      ctx.font = 'bold 11px sans-serif';
      ctx.fillText('⚡ 总进电变压器', 100, 215);
      ctx.fillStyle = status;
      ctx.font = '9px ' + 'monospace';
      ctx.fillText(STATUS_TEXTS[state], 100, 230);
    }

    // The production line's mark, turning while the line runs: it moves every frame, so it is
    // drawn over the cached cards.
    function drawSpinningMark(ctx, device) {
      if (device.type !== 'line' || !device.isLive) return;
      device.rotAngle = (device.rotAngle + 0.08) % (Math.PI * 2);
      ctx.fillStyle = device.accent;
      ctx.fillRect(device.x + 100 + 10 * Math.sin(device.rotAngle), device.y + 22, 3, 3);
    }

    // The moving dashes of every live wire with their glow: the dashes where they show (the
    // later wires' cores cover the earlier ones on the busbar), and under them one blur of them
    // all over the part of the canvas they cross.
    function drawFlow(ctx) {
      var devices = plant.devices;
      var box = /** @type {{ left: number, right: number, top: number, bottom: number }} */ (null);
      if (!('filter' in ctx)) {
        // A browser without canvas filters: each wire's dashes with their own shadow, which also
        // lights the busbar where the later wires' cores cover the dashes.
        var coveredFrom = [];
        var covered = BREAKER.x;
        for (var k = devices.length - 1; k >= 0; k--) {
          coveredFrom[k] = covered;
          covered = Math.max(covered, devices[k].x + devices[k].w / 2);
        }
        devices.forEach(function (device, i) {
          drawFlowDashes(ctx, device, BREAKER.x, 'only');
          drawFlowDashes(ctx, device, coveredFrom[i], 'none');
        });
        return;
      }
      flowDashes.paint(ctx, function (layer) {
        var hiddenUpTo = BREAKER.x;
        for (var i = devices.length - 1; i >= 0; i--) {
          var drawn = drawFlowDashes(layer, devices[i], hiddenUpTo);
          hiddenUpTo = Math.max(hiddenUpTo, devices[i].x + devices[i].w / 2);
          if (!drawn) continue;
          box = box ? { left: Math.min(box.left, drawn.left), right: Math.max(box.right, drawn.right),
            top: Math.min(box.top, drawn.top), bottom: Math.max(box.bottom, drawn.bottom) } : drawn;
        }
      });
      if (!box) return;
      var ratio = ctx.getTransform().a;
      var canvas = flowDashes.canvas;
      var reach = FLOW_GLOW_REACH + Math.ceil(2 * ratio);
      var left = Math.max(0, Math.floor(box.left * ratio) - reach);
      var top = Math.max(0, Math.floor(box.top * ratio) - reach);
      var width = Math.min(canvas.width, Math.ceil(box.right * ratio) + reach) - left;
      var height = Math.min(canvas.height, Math.ceil(box.bottom * ratio) + reach) - top;
      if (width <= 0 || height <= 0) return;
      ctx.save();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      // The clip bounds the blur's own layer, which would otherwise be the whole canvas.
      ctx.beginPath();
      ctx.rect(left, top, width, height);
      ctx.clip();
      ctx.filter = 'blur(' + FLOW_GLOW_SIGMA + 'px)';
      ctx.drawImage(canvas, left, top, width, height, left, top, width, height);
      ctx.filter = 'none';
      ctx.drawImage(canvas, left, top, width, height, left, top, width, height);
      ctx.restore();
    }

    // ---- the two item layers: what each item shows (its key) and where it may paint ----

    // Below the dashes: the grid, the factory zone and the busbar as one item, and each wire's
    // still strokes. Every item starts with the round caps the busbar leaves set (the page once
    // drew every frame on one context, so every frame but the first had them).
    function wireItem(d) {
      return { id: 'wire' + d.id, device: d, key: [d.x, d.y, d.w, d.isLive, d.accent].join(','), boxes: wireBoxes(d) };
    }

    // `lifted`: a device drawn over the layers instead of in them (see liftedDevice).
    function belowWiresItems(lifted) {
      var items = [{
        id: 'ground',
        key: [view.viewW, view.viewH, view.showGrid, view.gridStep, model.isPowerCut(plant)].join(','),
        boxes: [{ left: -WIRE_REACH, top: -WIRE_REACH, right: view.viewW + WIRE_REACH, bottom: view.viewH + WIRE_REACH }]
      }];
      plant.devices.forEach(function (d) {
        if (d !== lifted) items.push(wireItem(d));
      });
      return items;
    }

    function paintBelowWiresItem(ctx, item) {
      ctx.lineCap = 'round';
      if (item.device) {
        drawWireBase(ctx, item.device);
        return;
      }
      drawGrid(ctx);
      drawFactoryZone(ctx);
      drawBusbar(ctx);
    }

    // Names are measured once; typing a name in the calculator measures each version, so the
    // record starts afresh now and then.
    function nameWidth(name) {
      if (!Object.prototype.hasOwnProperty.call(nameWidths, name)) {
        if (Object.keys(nameWidths).length >= NAME_WIDTH_LIMIT) nameWidths = {};
        var ctx = aboveWires.canvas.getContext('2d');
        ctx.font = cardDrawing.CARD_NAME_FONT;
        nameWidths[name] = ctx.measureText(name).width;
      }
      return nameWidths[name];
    }

    function cardBox(d) {
      return { left: d.x - CARD_REACH, top: d.y - CARD_REACH,
        right: Math.max(d.x + d.w + CARD_REACH, d.x + 10 + nameWidth(d.name) + 2), bottom: d.y + d.h + CARD_REACH };
    }

    // Above the wires: the bin, the breaker cabinet and every card as drawn.
    function cardItem(d, cut) {
      var band = switchBand(d);
      var selected = d === plant.selectedDevice;
      // Everything the card shows but its place.
      var look = [d.type, d.name, d.accent, d.w, d.h, d.isOn, d.isLive, cut, selected, cardLines(d).join('|'),
        band.fill, band.colour, band.label, d.type === 'bess' ? Math.round(14 * d.soc) : ''].join(',');
      return { id: 'card' + d.id, device: d, selected: selected, look: look, key: look + ',' + d.x + ',' + d.y,
        boxes: [cardBox(d)] };
    }

    function aboveWiresItems(lifted) {
      var bin = binCentre();
      var binReach = BIN_RADIUS + BIN_REACH;
      var cut = model.isPowerCut(plant);
      var items = [
        { id: 'bin', key: [bin.x, bin.y, binIsHot()].join(','),
          boxes: [{ left: bin.x - binReach, top: bin.y - binReach, right: bin.x + binReach, bottom: bin.y + binReach }] },
        { id: 'cabinet', key: [plant.breakerState, plant.globalVoltage].join(','),
          boxes: [{ left: BREAKER.x - 55 - CABINET_REACH, top: BREAKER.y - 50 - CABINET_REACH,
            right: BREAKER.x + 55 + CABINET_REACH, bottom: BREAKER.y + 80 + CABINET_REACH }] }
      ];
      plant.devices.forEach(function (d) {
        if (d !== lifted) items.push(cardItem(d, cut));
      });
      return items;
    }

    // A card is painted from its picture: the card drawn once, glow and all, on a canvas of its
    // own at the same offset within a device pixel, and copied device pixel for device pixel.
    // Cards that look alike at the same offset share it, and repainting a region under many
    // cards copies pictures instead of blurring every glow again.
    function paintCard(ctx, item) {
      var ratio = ctx.getTransform().a;
      var box = item.boxes[0];
      var left = box.left * ratio;
      var top = box.top * ratio;
      var x = Math.floor(left);
      var y = Math.floor(top);
      var spriteKey = [item.look, ratio, left - x, top - y].join('|');
      var sprite = cardSprites.get(spriteKey);
      if (!sprite) {
        if (cardSprites.size >= CARD_SPRITE_LIMIT) cardSprites.clear();
        sprite = document.createElement('canvas');
        sprite.lang = document.documentElement.lang;
        sprite.width = Math.ceil(box.right * ratio) - x + 1;
        sprite.height = Math.ceil(box.bottom * ratio) - y + 1;
        var sctx = sprite.getContext('2d');
        sctx.setTransform(ratio, 0, 0, ratio, -x, -y);
        sctx.lineCap = 'round';
        cardDrawing.drawCard(sctx, item.device, item.selected);
        cardSprites.set(spriteKey, sprite);
      }
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.drawImage(sprite, x, y);
    }

    function paintAboveWiresItem(ctx, item) {
      ctx.lineCap = 'round';
      if (item.device) paintCard(ctx, item);
      else if (item.id === 'bin') drawTrash(ctx);
      else drawMainCabinet(ctx);
    }

    // Brings both layers up to date; true if either was painted.
    // The selected card on top of all the others (the one being dragged, or just put in) is
    // drawn over the layers on every frame, its wire over the wires' layer and its card over the
    // cards' layer, where it would be last anyway: moving it or changing it repaints neither
    // layer, which would otherwise repaint every wire along the busbar its own wire runs on.
    function liftedDevice() {
      var devices = plant.devices;
      var selected = plant.selectedDevice;
      return view.liftTopCard && selected && devices[devices.length - 1] === selected ? selected : null;
    }

    var lifted = null; // { device, card, key } of the last update, or null

    // Brings both layers up to date; true if either was painted or the lifted card changed.
    function updateLayers(ctx) {
      var device = liftedDevice();
      var below = belowWires.update(ctx, belowWiresItems(device), paintBelowWiresItem);
      var above = aboveWires.update(ctx, aboveWiresItems(device), paintAboveWiresItem);
      var card = device ? cardItem(device, model.isPowerCut(plant)) : null;
      var key = device ? card.key + '|' + wireItem(device).key : null;
      var liftedChanged = (lifted ? lifted.key : null) !== key;
      lifted = device ? { device: device, card: card, key: key } : null;
      return below || above || liftedChanged;
    }

    function compose(ctx) {
      ctx.clearRect(0, 0, view.viewW, view.viewH);
      belowWires.drawOnto(ctx);
      if (lifted) drawWireBase(ctx, lifted.device);
      drawFlow(ctx);
      aboveWires.drawOnto(ctx);
      if (lifted) {
        ctx.save();
        paintCard(ctx, lifted.card);
        ctx.restore();
      }
      plant.devices.forEach(function (device) { drawSpinningMark(ctx, device); });
      drawnOnce = true;
    }

    function drawScene(ctx) {
      updateLayers(ctx);
      compose(ctx);
    }

    // The next frame paints both layers whole (a check that painting only what changed gives
    // the same picture).
    function repaintAll() {
      belowWires.invalidate();
      aboveWires.invalidate();
    }

    // A frame shows something new when a live wire's dashes move (and the running line's mark
    // with them) or when the scene changed; otherwise nothing is drawn.
    function drawFrame(ctx) {
      var changed = updateLayers(ctx);
      if (changed || !drawnOnce || plant.devices.some(function (device) { return device.isLive; })) compose(ctx);
    }

    function renderLoop() {
      view.particleOffset -= FLOW_STEP;
      applyDaylight();
      if (view.context) drawFrame(view.context);
      requestAnimationFrame(renderLoop);
    }

    return {
      resizeCanvas: resizeCanvas,
      drawScene: drawScene,
      repaintAll: repaintAll,
      renderLoop: renderLoop,
      binCentre: binCentre,
      distanceToBin: distanceToBin,
      flowDashOffset: flowDashOffset
    };
  }

  lab.scene = {
    createView: createView,
    create: create,
    BREAKER: BREAKER,
    BUSBAR_Y: BUSBAR_Y,
    BIN_DROP_DISTANCE: BIN_DROP_DISTANCE,
    FLOW_STEP: FLOW_STEP,
    STATUS_TEXTS: STATUS_TEXTS,
    flowSpeed: flowSpeed
  };
})();
