/*
 * CanvasLayer: an offscreen canvas as large as a visible one, painted again
 * only when its key (a string naming everything it shows) or the visible
 * canvas's size changes, and copied onto the visible canvas pixel for pixel.
 * A scene that redraws only its moving parts each frame keeps the rest here.
 */
(function () {
  'use strict';

  function CanvasLayer() {
    this.canvas = document.createElement('canvas');
    // Text picks its fallback fonts (Chinese glyphs among them) by the canvas's
    // language: the page's, as on the visible canvas.
    this.canvas.lang = document.documentElement.lang;
    this.key = null;
  }

  // Repaints the layer with `paint(ctx)` (under `target`'s transform) when
  // `key` or `target`'s size differs from the last paint; true if it did.
  CanvasLayer.prototype.update = function (key, target, paint) {
    if (key === this.key && this.fits(target)) return false;
    this.paint(target, paint);
    this.key = key;
    return true;
  };

  // Repaints the layer with `paint(ctx)` whatever it showed (for parts that
  // move every frame).
  CanvasLayer.prototype.paint = function (target, paint) {
    var canvas = this.canvas;
    if (!this.fits(target)) {
      canvas.width = target.canvas.width;
      canvas.height = target.canvas.height;
    }
    var ctx = canvas.getContext('2d');
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    ctx.setTransform(target.getTransform());
    ctx.save();
    paint(ctx);
    ctx.restore();
    this.key = null;
  };

  CanvasLayer.prototype.fits = function (target) {
    return this.canvas.width === target.canvas.width && this.canvas.height === target.canvas.height;
  };

  // Copies the layer onto `ctx`, device pixel for device pixel.
  CanvasLayer.prototype.drawOnto = function (ctx) {
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.drawImage(this.canvas, 0, 0);
    ctx.restore();
  };

  window.CanvasLayer = CanvasLayer;
})();
