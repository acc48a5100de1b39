/*
 * The home page's entry button to the diagnosis tool: its label cycles
 * through five texts every 600 ms, dimming before each change. On pages
 * without the button (the diagnosis page itself) it does nothing.
 * Load after utils.js and central-registry.js. Registers initWaterAnalysisAnimation.
 */
(function () {
  'use strict';

  const STEP_MS = 600;
  const FADE_MS = 150;
  const LABELS = ['电力分析', '⚡力分析', '电🔌分析', '电力📊析', '电力分📈'];

  function initWaterAnalysisAnimation() {
    const button = document.getElementById('electricity-analysis-btn');
    const label = button && /** @type {HTMLElement | null} */ (button.querySelector('.btn-text'));
    if (!label) return;
    let index = 0;
    setInterval(function () {
      index = (index + 1) % LABELS.length;
      label.style.opacity = '0.5';
      setTimeout(function () {
        label.textContent = LABELS[index];
        label.style.opacity = '1';
      }, FADE_MS);
    }, STEP_MS);
    if (window.KavelApp && window.KavelApp.initStates) window.KavelApp.initStates.waterAnalysisAnimation = true;
  }

  window.initWaterAnalysisAnimation = initWaterAnalysisAnimation;
  const app = window.KavelApp;
  if (app && app.registry) app.registry.register('initWaterAnalysisAnimation', initWaterAnalysisAnimation);
})();
