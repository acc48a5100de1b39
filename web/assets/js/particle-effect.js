// Drifting particle backgrounds of the home page sections. Publishes the class
// window.ParticleEffect(canvasId, sectionId, config): the canvas takes its
// section's size in CSS pixels, particles drift and bounce off the edges, and
// nothing is drawn while the section is off screen or the tab is hidden (the
// loop keeps asking for frames). Under prefers-reduced-motion the particles
// are drawn once and stay still. Needs nothing loaded before it.
(function () {
  "use strict";

  var DEFAULTS = {
    particleCount: 120,
    color: "rgba(58, 154, 217, 0.2)",
    sizeRange: [1, 2.5],
    speedRange: [0.3, 0.5],
    opacityRange: [0.15, 0.4]
  };
  var START_DELAY_MS = 100;
  var RESIZE_DEBOUNCE_MS = 250;
  var RETRY_MS = 100;
  var VISIBLE_THRESHOLD = 0.1;

  function between(range) {
    return range[0] + Math.random() * (range[1] - range[0]);
  }

  function prefersReducedMotion() {
    return !!(window.matchMedia && window.matchMedia("(prefers-reduced-motion: reduce)").matches);
  }

  // "rgba(r, g, b, a)" with its last number replaced by `alpha`.
  function withAlpha(color, alpha) {
    return color.replace(/[\d.]+\s*\)\s*$/, alpha + ")");
  }

  function ParticleEffect(canvasId, sectionId, config) {
    this.canvas = /** @type {HTMLCanvasElement} */ (document.getElementById(canvasId));
    /** @type {ReturnType<typeof setTimeout> | undefined} */
    this.resizeTimer; // declared for the checker; set by the resize handler
    this.section = document.getElementById(sectionId);
    this.config = Object.assign({}, DEFAULTS, config || {});
    this.particles = [];
    this.paused = false;
    // With a visibility observer the first report says whether to draw; until
    // then nothing is drawn, so sections below the fold cost nothing at load.
    this.onScreen = typeof IntersectionObserver !== "function";
    this.destroyed = false;
    this.frame = null;
    this.timers = [];
    if (!this.canvas || !this.section) {
      console.warn("ParticleEffect: Canvas (" + canvasId + ") or Section (" + sectionId + ") not found");
      this.disabled = true;
      return;
    }
    this.context = this.canvas.getContext("2d");
    this.later(this.setUp.bind(this), START_DELAY_MS);
  }

  ParticleEffect.prototype.later = function (fn, ms) {
    var self = this;
    var id = setTimeout(function () {
      self.timers = self.timers.filter(function (t) { return t !== id; });
      if (!self.destroyed) fn();
    }, ms);
    this.timers.push(id);
  };

  ParticleEffect.prototype.setUp = function () {
    var self = this;
    this.resizeCanvas();
    this.createParticles();
    this.onResize = function () {
      clearTimeout(self.resizeTimer);
      self.resizeTimer = setTimeout(function () {
        self.resizeCanvas();
        self.createParticles();
      }, RESIZE_DEBOUNCE_MS);
    };
    window.addEventListener("resize", this.onResize);
    this.onVisibility = function () {
      if (document.hidden) self.pause();
      else if (self.onScreen) self.resume();
    };
    document.addEventListener("visibilitychange", this.onVisibility);
    if (typeof IntersectionObserver === "function") {
      this.observer = new IntersectionObserver(function (entries) {
        entries.forEach(function (entry) {
          self.onScreen = entry.isIntersecting;
          if (entry.isIntersecting && !document.hidden) self.resume();
          else self.pause();
        });
      }, { threshold: VISIBLE_THRESHOLD });
      this.observer.observe(this.section);
    }
    this.start();
  };

  ParticleEffect.prototype.resizeCanvas = function () {
    var box = this.section.getBoundingClientRect();
    this.canvas.width = Math.round(box.width);
    this.canvas.height = Math.round(box.height);
  };

  ParticleEffect.prototype.createParticles = function () {
    var width = this.canvas.width;
    var height = this.canvas.height;
    if (!width || !height) {
      console.warn("ParticleEffect: Canvas size invalid, retrying...");
      this.later(this.createParticles.bind(this), RETRY_MS);
      return;
    }
    var c = this.config;
    var span = c.speedRange[1] - c.speedRange[0];
    this.particles = [];
    for (var i = 0; i < c.particleCount; i++) {
      this.particles.push({
        x: Math.random() * width,
        y: Math.random() * height,
        size: between(c.sizeRange),
        speedX: (Math.random() - 0.5) * span + c.speedRange[0],
        speedY: (Math.random() - 0.5) * span + c.speedRange[0],
        opacity: between(c.opacityRange)
      });
    }
    if (prefersReducedMotion()) this.draw(false);
  };

  /** Moves every particle one frame (when `move`) and draws them all. */
  ParticleEffect.prototype.draw = function (move) {
    var width = this.canvas.width;
    var height = this.canvas.height;
    var context = this.context;
    if (!context) return;
    context.clearRect(0, 0, width, height);
    for (var i = 0; i < this.particles.length; i++) {
      var p = this.particles[i];
      if (move) {
        p.x += p.speedX;
        p.y += p.speedY;
        if (p.x < 0 || p.x > width) p.speedX = -p.speedX;
        if (p.y < 0 || p.y > height) p.speedY = -p.speedY;
        p.x = Math.max(0, Math.min(width, p.x));
        p.y = Math.max(0, Math.min(height, p.y));
      }
      context.beginPath();
      context.arc(p.x, p.y, p.size, 0, Math.PI * 2);
      context.fillStyle = withAlpha(this.config.color, p.opacity);
      context.fill();
    }
  };

  ParticleEffect.prototype.tick = function () {
    if (this.destroyed) return;
    var idle = this.paused || !this.onScreen || this.particles.length === 0 ||
      !this.canvas.width || !this.canvas.height;
    if (!idle) this.draw(true);
    this.frame = requestAnimationFrame(this.tick.bind(this));
  };

  ParticleEffect.prototype.start = function () {
    if (this.disabled || this.frame !== null || prefersReducedMotion()) return;
    this.frame = requestAnimationFrame(this.tick.bind(this));
  };

  ParticleEffect.prototype.pause = function () {
    this.paused = true;
  };

  ParticleEffect.prototype.resume = function () {
    this.paused = false;
  };

  ParticleEffect.prototype.destroy = function () {
    this.destroyed = true;
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.frame = null;
    this.timers.forEach(clearTimeout);
    clearTimeout(this.resizeTimer);
    if (this.onResize) window.removeEventListener("resize", this.onResize);
    if (this.onVisibility) document.removeEventListener("visibilitychange", this.onVisibility);
    if (this.observer) this.observer.disconnect();
    this.particles = [];
  };

  window.ParticleEffect = ParticleEffect;
})();
