// Start-up of the module framework on a page: the module table, failure
// isolation, "kavel-app-ready", the progress bar, the error overlay with its
// retry, and the slider icons of the diagnosis page.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain } = require('../helpers/load-page');

const FRAMEWORK = [
  'assets/js/escape-html.js',
  'assets/js/utils.js',
  'assets/js/module-loader.js',
  'assets/js/central-registry.js',
];
const ALL_MODULES = [
  'core-utils',
  'browser-detection',
  'scroll-fix',
  'video-player',
  'mobile-menu',
  'animal-selection',
  'charts',
  'electricity-analysis',
  'marine-icons',
  'wechat-compat',
];

// Feature code runs as inline scripts between the framework and app-module.js, as feature scripts would.
function frameworkPage({ features = '', body = '', before = '', scripts = FRAMEWORK, ...rest } = {}) {
  const tags = (list) => list.map((src) => `<script src="../${src}"></script>`).join('');
  return loadPage({
    url: 'http://localhost:8001/pages/index.html',
    html: `<!DOCTYPE html><html><head>
      <script>window.readyEvents = []; addEventListener("kavel-app-ready", (e) => readyEvents.push(e.detail));</script>
      ${before}${tags(scripts)}<script>${features}</script>${tags(['assets/js/app-module.js'])}
      </head><body>${body}</body></html>`,
    ...rest,
  });
}

async function ready(page) {
  return page.waitFor(() => page.window.readyEvents[0]);
}

test('home page: every module loads, the missing site-type selection only warns, kavel-app-ready follows', async () => {
  const page = await frameworkPage({
    features: "window.menuRuns = 0; KavelApp.registry.register('initMobileMenu', () => menuRuns++);",
  });
  const detail = plain(await ready(page));
  assert.deepEqual(detail, { loaded: ALL_MODULES, failed: [] });
  assert.ok(page.messages('warn').includes('函数 initAnimalSelection 未注册'));
  assert.equal(page.window.menuRuns, 1);
  assert.equal(page.window.readyEvents.length, 1);
  page.close();
});

test('a feature whose init throws fails alone; the others run and kavel-app-ready is still sent', async () => {
  const page = await frameworkPage({
    features: `
      window.ran = [];
      KavelApp.registry.register("initCharts", () => { ran.push("charts"); throw new Error("no canvas"); });
      KavelApp.registry.register("initWaterAnalysis", () => ran.push("analysis"));
      KavelApp.registry.register("initWaterAnalysisAnimation", () => ran.push("animation"));
      KavelApp.registry.register("initWeChatVideo", () => ran.push("wechat"));`,
  });
  const detail = plain(await ready(page));
  assert.deepEqual(detail.failed, ['charts']);
  assert.deepEqual(
    detail.loaded,
    ALL_MODULES.filter((name) => name !== 'charts'),
  );
  assert.deepEqual(plain(page.window.ran), ['charts', 'analysis', 'animation', 'wechat']);
  assert.ok(page.messages('error').some((m) => m.startsWith('❌ Failed to initialize charts')));
  page.close();
});

test('without the registry the modules call the global start functions themselves', async () => {
  const page = await frameworkPage({
    scripts: ['assets/js/module-loader.js'],
    features:
      "window.ran = []; function initCharts() { ran.push('charts'); } function initVideoPlayer() { ran.push('video'); }",
  });
  await ready(page);
  assert.deepEqual(plain(page.window.ran), ['video', 'charts']);
  page.close();
});

test('the progress bar follows the modules and hides 500 ms after 100 %', async () => {
  const page = await frameworkPage({ manualTimers: true });
  await ready(page);
  const track = page.document.getElementById('module-loading-progress');
  assert.equal(track.firstElementChild.style.width, '100%');
  assert.equal(track.style.height, '3px');
  assert.ok(page.timers.delays().includes(500));
  page.timers.runPending();
  assert.equal(track.style.display, 'none');
  page.close();
});

test('a dependency cycle shows the overlay; retry runs start-up again with one overlay', async () => {
  const page = await frameworkPage({
    features: `
      KavelModuleLoader.register("a", { deps: ["b"], init() { window.aRan = true; } });
      KavelModuleLoader.register("b", { deps: ["a"], init() {} });`,
  });
  const overlay = await page.waitFor(() => page.document.getElementById('error-overlay'));
  assert.equal(overlay.querySelector('h2').textContent, '应用初始化失败');
  assert.match(overlay.textContent, /Circular dependency detected: a -> b -> a/);
  assert.match(overlay.textContent, /请检查控制台获取详细信息/);
  assert.equal(page.window.aRan, undefined, 'no module ran');
  assert.equal(page.window.readyEvents.length, 0);

  page.document.getElementById('retry-init').click();
  await page.waitFor(() => page.messages('warn').includes('⚠️ Module core-utils is already registered'));
  const overlays = await page.waitFor(() => {
    const found = page.document.querySelectorAll('#error-overlay');
    return found.length === 1 && found[0] !== overlay && found;
  });
  assert.equal(overlays.length, 1);
  page.close();
});

test('without the module loader start-up fails into the overlay', async () => {
  const page = await frameworkPage({
    scripts: ['assets/js/escape-html.js', 'assets/js/utils.js', 'assets/js/central-registry.js'],
  });
  const overlay = await page.waitFor(() => page.document.getElementById('error-overlay'));
  assert.ok(page.messages('error').includes('❌ Module loader not found!'));
  assert.match(overlay.textContent, /Module loader not found/);
  assert.equal(overlay.querySelector('#retry-init').textContent, '重试');
  page.close();
});

test('slider icons: one per slider, placed by value, moved on input and change', async () => {
  const sliders = [
    ['temp-slider', 180, 260, 220],
    ['ph-slider', 25, 65, 25],
  ]
    .map(
      ([id, min, max, value]) =>
        `<div class="slider-container"><input type="range" class="slider temp" id="${id}" min="${min}" max="${max}" step="0.1" value="${value}"></div>`,
    )
    .join('');
  const page = await frameworkPage({
    body: sliders,
    manualTimers: true,
    beforeParse(window) {
      Object.defineProperty(window.HTMLInputElement.prototype, 'offsetWidth', { configurable: true, get: () => 440 });
    },
  });
  await ready(page);
  page.timers.runPending(); // 50 ms after start-up
  const icon = page.document.getElementById('temp-slider-icon');
  assert.equal(icon.className, 'slider-icon');
  assert.equal(icon.getAttribute('data-slider-id'), 'temp-slider');
  assert.equal(icon.textContent, '⚡');
  assert.equal(icon.style.left, '220px', 'the middle of 180..260 on a 440 px track');
  assert.equal(page.document.getElementById('ph-slider-icon').style.left, '20px');
  assert.equal(page.document.querySelectorAll('.slider-icon').length, 2);

  const slider = page.document.getElementById('temp-slider');
  slider.value = '260';
  slider.dispatchEvent(new page.window.Event('change'));
  assert.equal(icon.style.left, '420px');
  slider.value = '180';
  slider.dispatchEvent(new page.window.Event('input'));
  await page.waitFor(() => icon.style.left === '20px');
  assert.equal(typeof page.window.KavelApp.updateSliderIconPosition, 'function');
  page.close();
});
