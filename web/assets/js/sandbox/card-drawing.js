/*
 * One device card of the sandbox's topology canvas as drawn (its body with the
 * glow, name, icon, two lines of figures and switch band), what those lines and
 * the band say, and the drawing primitives the canvas shares (colours, rounded
 * rectangles, polylines). Draws onto the context it is given; keeps nothing
 * but a record of colour texts.
 *
 * Plain script; publishes PowerLab.cardDrawing. Needs PowerLab.model.
 */
(function () {
  'use strict';

  var lab = window.PowerLab;
  var model = lab.model;

  var CARD_NAME_FONT = 'bold 11px sans-serif';

  // Asked for every card on every frame (the layers' keys name the colours), so kept.
  var rgbaTexts = {};
  function hexToRgba(hex, alpha) {
    var key = hex + alpha;
    if (!rgbaTexts[key]) {
      var n = parseInt(hex.slice(1), 16);
      rgbaTexts[key] = 'rgba(' + ((n >> 16) & 255) + ', ' + ((n >> 8) & 255) + ', ' + (n & 255) + ', ' + alpha + ')';
    }
    return rgbaTexts[key];
  }

  function roundRectPath(ctx, x, y, w, h, r) {
    ctx.beginPath();
    ctx.moveTo(x + r, y);
    ctx.arcTo(x + w, y, x + w, y + h, r);
    ctx.arcTo(x + w, y + h, x, y + h, r);
    ctx.arcTo(x, y + h, x, y, r);
    ctx.arcTo(x, y, x + w, y, r);
    ctx.closePath();
  }

  function strokePath(ctx, points) {
    ctx.beginPath();
    ctx.moveTo(points[0][0], points[0][1]);
    for (var i = 1; i < points.length; i++) ctx.lineTo(points[i][0], points[i][1]);
    ctx.stroke();
  }

  function cardLines(device) {
    var p = device.power;
    if (device.isProducer) return ['出力: ' + p.toFixed(0) + ' W', '倒灌: ' + device.current.toFixed(2) + ' A'];
    if (device.isStorage) {
      var mode = p > 0 ? '放电削峰' : p < 0 ? '谷时充电' : '静默待机';
      return [mode, '|P|: ' + Math.abs(p).toFixed(0) + ' W'];
    }
    return ['阻值: ' + device.resistance + ' Ω', '功率: ' + p.toFixed(0) + ' W'];
  }

  function switchBand(device) {
    var state = device.plant.breakerState;
    if (!device.isOn) return { fill: '#333333', colour: '#a3a3a3', label: 'OFF (关闭)' };
    if (state === 'tripped') return { fill: 'rgba(239, 68, 68, 0.2)', colour: '#f87171', label: '断电·跳闸' };
    if (state === 'off') return { fill: 'rgba(249, 115, 22, 0.2)', colour: '#fb923c', label: '断电·关闸' };
    var label = 'ON (运行)';
    if (device.isStorage) label = device.power > 0 ? '放电中' : device.power < 0 ? '充电中' : '待机';
    return { fill: hexToRgba(device.accent, 0.22), colour: device.accent, label: label };
  }

  function drawIcon(ctx, device) {
    var cx = device.x + 102;
    var cy = device.y + 32;
    var live = device.isLive;
    var colour = live ? device.accent : '#475569';
    ctx.fillStyle = colour;
    ctx.strokeStyle = colour;
    if (device.type === 'line') {
      [-10, -3, 4].forEach(function (dx) { ctx.fillRect(cx + dx, cy - 8, 4, 16); });
    } else if (device.type === 'cold') {
      ctx.lineWidth = 1.5;
      ctx.strokeRect(cx - 11, cy - 10, 22, 20);
      ctx.beginPath();
      for (var i = 0; i < 4; i++) { ctx.moveTo(cx - 9, cy - 7.5 + i * 5); ctx.lineTo(cx + 9, cy - 7.5 + i * 5); }
      ctx.stroke();
    } else if (device.type === 'solar') {
      roundRectPath(ctx, cx - 11, cy - 11, 22, 22, 2);
      ctx.fillStyle = live ? '#525252' : '#333333';
      ctx.fill();
      ctx.lineWidth = 1;
      ctx.stroke();
      ctx.beginPath();
      ctx.moveTo(cx - 11, cy); ctx.lineTo(cx + 11, cy);
      ctx.moveTo(cx, cy - 11); ctx.lineTo(cx, cy + 11);
      ctx.stroke();
    } else {
      roundRectPath(ctx, cx - 10, cy - 8, 20, 16, 3);
      ctx.fillStyle = live ? 'rgba(34, 197, 94, 0.25)' : '#333333';
      ctx.fill();
      ctx.lineWidth = 1;
      ctx.stroke();
      ctx.fillStyle = colour;
      ctx.fillRect(cx + 10, cy - 3, 3, 6);
      var level = 0.6 * Math.max(2, Math.round(14 * device.soc));
      ctx.fillRect(cx - 7, cy + 4 - level, 14, level);
    }
  }

  // One device card, highlighted when selected.
  function drawCard(ctx, device, selected) {
    var cut = model.isPowerCut(device.plant);
    var x = device.x;
    var y = device.y;
    ctx.save();
    roundRectPath(ctx, x, y, device.w, device.h, 10);
    if (cut) { ctx.fillStyle = '#101726'; ctx.strokeStyle = '#404040'; }
    else if (device.isOn) { ctx.fillStyle = selected ? '#2a2a2a' : '#1a1a1a'; ctx.strokeStyle = device.accent; }
    else { ctx.fillStyle = '#101010'; ctx.strokeStyle = '#111827'; }
    if (!cut && (selected || device.isOn)) {
      ctx.shadowColor = device.accent;
      ctx.shadowBlur = selected ? 14 : 6;
    }
    ctx.fill();
    ctx.lineWidth = selected ? 2.5 : 1.8;
    ctx.stroke();
    ctx.restore();

    if (device.isLive) {
      roundRectPath(ctx, x + 3, y + 3, device.w - 6, device.h - 6, 8);
      ctx.fillStyle = hexToRgba(device.accent, 0.08);
      ctx.fill();
    }
    ctx.textAlign = 'left';
    ctx.fillStyle = '#ffffff';
    ctx.font = CARD_NAME_FONT;
    ctx.fillText(device.name, x + 10, y + 22);
    drawIcon(ctx, device);

    var lines = cardLines(device);
    ctx.fillStyle = '#737373';
    ctx.font = '10px monospace';
    ctx.fillText(lines[0], x + 10, y + 48);
    ctx.fillText(lines[1], x + 10, y + 62);

    var band = switchBand(device);
    roundRectPath(ctx, x + 10, y + 72, 110, 16, 4);
    ctx.fillStyle = band.fill;
    ctx.fill();
    ctx.fillStyle = band.colour;
    ctx.font = 'bold 9px sans-serif';
    ctx.textAlign = 'center';
    ctx.fillText(band.label, x + 65, y + 83);
  }

  lab.cardDrawing = {
    CARD_NAME_FONT: CARD_NAME_FONT,
    hexToRgba: hexToRgba,
    roundRectPath: roundRectPath,
    strokePath: strokePath,
    cardLines: cardLines,
    switchBand: switchBand,
    drawCard: drawCard
  };
})();
