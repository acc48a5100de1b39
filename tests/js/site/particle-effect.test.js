// The particle backgrounds: particles start inside the canvas with speeds and
// sizes from their ranges, bounce off the edges and stay inside, nothing is
// drawn while paused, and a missing canvas only warns.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('../helpers/load-page');

const BODY = '<section id="s"><canvas id="c"></canvas></section>';

async function particlePage({ reducedMotion = false } = {}) {
  const frames = [];
  const draws = [];
  const page = await loadPage({
    url: 'http://localhost:8001/pages/index.html',
    body: BODY,
    scripts: ['assets/js/particle-effect.js'],
    manualTimers: true,
    matchMedia: reducedMotion ? { '(prefers-reduced-motion: reduce)': true } : {},
    beforeParse(window) {
      window.requestAnimationFrame = (callback) => frames.push(callback);
      window.cancelAnimationFrame = () => {};
      window.HTMLCanvasElement.prototype.getContext = () => ({
        clearRect() {
          draws.push('clear');
        },
        beginPath() {},
        arc(x, y, r) {
          draws.push({ x, y, r });
        },
        fill() {},
        set fillStyle(value) {
          draws.push(value);
        },
      });
      window.HTMLElement.prototype.getBoundingClientRect = () => ({ width: 200, height: 100, top: 0, left: 0 });
    },
  });
  const runFrame = () => frames.splice(0).forEach((callback) => callback(0));
  return { page, frames, draws, runFrame };
}

test('particles start in the canvas with sizes, speeds and opacities from their ranges', async () => {
  const { page } = await particlePage();
  const effect = new page.window.ParticleEffect('c', 's', {
    particleCount: 300,
    sizeRange: [1.5, 3],
    speedRange: [0.35, 0.45],
    opacityRange: [0.2, 0.35],
  });
  page.timers.runPending();
  assert.equal(page.document.getElementById('c').width, 200);
  assert.equal(effect.particles.length, 300);
  for (const p of effect.particles) {
    assert.ok(p.x >= 0 && p.x <= 200 && p.y >= 0 && p.y <= 100);
    assert.ok(p.size >= 1.5 && p.size <= 3);
    assert.ok(p.opacity >= 0.2 && p.opacity <= 0.35);
    // (r − 0.5) × (max − min) + min: within min ± half the span.
    for (const speed of [p.speedX, p.speedY]) assert.ok(speed >= 0.3 && speed < 0.4, String(speed));
  }
});

test('a particle at an edge turns back and stays inside; the colour takes its opacity', async () => {
  const { page, draws, runFrame } = await particlePage();
  const effect = new page.window.ParticleEffect('c', 's', { particleCount: 1, color: 'rgba(7, 91, 158, 0.2)' });
  page.timers.runPending();
  effect.onScreen = true;
  Object.assign(effect.particles[0], { x: 199.9, y: 0.1, speedX: 0.5, speedY: -0.4, opacity: 0.33 });
  runFrame();
  const [p] = effect.particles;
  assert.deepEqual([p.x, p.y], [200, 0]);
  assert.deepEqual([p.speedX, p.speedY], [-0.5, 0.4]);
  assert.ok(draws.includes('rgba(7, 91, 158, 0.33)'));
});

test('paused or off screen, frames keep coming but nothing is drawn', async () => {
  const { page, draws, frames, runFrame } = await particlePage();
  const effect = new page.window.ParticleEffect('c', 's', { particleCount: 5 });
  page.timers.runPending();
  effect.onScreen = true;
  effect.pause();
  runFrame();
  assert.deepEqual(draws, []);
  assert.equal(frames.length, 1, 'the loop keeps asking for frames');
  effect.resume();
  runFrame();
  assert.equal(draws[0], 'clear');
  effect.onScreen = false;
  draws.length = 0;
  runFrame();
  assert.deepEqual(draws, []);
});

test('with reduced motion the particles are drawn once and no loop runs', async () => {
  const { page, draws, frames } = await particlePage({ reducedMotion: true });
  const effect = new page.window.ParticleEffect('c', 's', { particleCount: 4 });
  page.timers.runPending();
  assert.equal(frames.length, 0);
  assert.equal(draws.filter((d) => typeof d === 'object').length, 4);
  assert.equal(effect.frame, null);
});

test('a missing canvas or section only warns', async () => {
  const { page } = await particlePage();
  const effect = new page.window.ParticleEffect('nope', 's');
  assert.ok(effect.disabled);
  assert.deepEqual(page.messages('warn'), ['ParticleEffect: Canvas (nope) or Section (s) not found']);
  effect.start();
  effect.destroy();
});
