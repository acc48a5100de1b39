/*
 * The "Use live values" button of the diagnosis page.
 * Shown only when the server lists telemetry sources (for members); it sets
 * the six sliders from the newest sample of the chosen source, clamped to
 * each slider's range and step, then tells the page as a slider move does
 * (input and change events), so statuses, scores and charts follow. A note
 * under the buttons names the source and the sample's time.
 *
 * Needs ai_proxy.js (the server's address) and a session token in storage;
 * load deferred, after the page's own scripts.
 */
(function () {
  'use strict';

  const english = (document.documentElement.getAttribute('lang') || '').indexOf('en') === 0;
  const T = (zh, en) => (english ? en : zh);
  // Slider ids and the server's quantities, in the page's order.
  const SLIDERS = [
    ['temp-slider', 'voltage'],
    ['ammonia-slider', 'frequency'],
    ['salinity-slider', 'power_factor'],
    ['alkalinity-slider', 'thd'],
    ['oxygen-slider', 'unbalance'],
    ['ph-slider', 'temperature'],
  ];

  function telemetryUrl(path) {
    const proxy = window.AIProxy;
    const root = proxy && typeof proxy.getProxyRoot === 'function' ? proxy.getProxyRoot() : '';
    return root + '/api/telemetry' + path;
  }

  function token() {
    const auth = window.AuthManager;
    if (auth && typeof auth.getToken === 'function' && auth.getToken()) return auth.getToken();
    try {
      return localStorage.getItem('kavel_auth_token');
    } catch (e) {
      return null;
    }
  }

  async function getJson(path) {
    const bearer = token();
    const response = await fetch(telemetryUrl(path), {
      headers: bearer ? { Authorization: 'Bearer ' + bearer } : {},
      cache: 'no-store',
    });
    if (!response.ok) throw new Error('HTTP ' + response.status);
    return response.json();
  }

  // The value as the slider can hold it: inside [min, max], on its step.
  function onSlider(slider, value) {
    const min = Number(slider.min);
    const max = Number(slider.max);
    const step = Number(slider.step) || 1;
    const clamped = Math.min(max, Math.max(min, value));
    const stepped = min + Math.round((clamped - min) / step) * step;
    const decimals = (String(slider.step).split('.')[1] || '').length;
    return Math.min(max, stepped).toFixed(decimals);
  }

  function timeText(iso) {
    const date = new Date(iso);
    return date.toLocaleString(english ? 'en-GB' : 'zh-CN', { hour12: false });
  }

  function applySample(sample, source, note) {
    const clamped = [];
    SLIDERS.forEach(function (pair) {
      const slider = /** @type {HTMLInputElement | null} */ (document.getElementById(pair[0]));
      const value = sample.values[pair[1]];
      if (!slider || typeof value !== 'number') return;
      const shown = onSlider(slider, value);
      if (Number(shown) !== value) clamped.push(pair[1]);
      slider.value = shown;
      slider.dispatchEvent(new Event('input', { bubbles: true }));
      slider.dispatchEvent(new Event('change', { bubbles: true }));
    });
    note.textContent = T('已读取实时数据：' + source.name + '，采样时间 ' + timeText(sample.at),
      'Live values from ' + source.name + ', sampled at ' + timeText(sample.at)) +
      (clamped.length ? T('（超出滑块范围的数值已限制在范围内）', ' (values beyond a slider\'s range are held at its end)') : '');
  }

  function buildControls(sources) {
    const buttons = document.querySelector('.action-buttons');
    if (!buttons) return;
    const button = document.createElement('button');
    button.type = 'button';
    button.id = 'live-values-btn';
    button.className = 'action-btn live-values-btn';
    const icon = document.createElement('i');
    icon.className = 'fas fa-satellite-dish';
    icon.setAttribute('aria-hidden', 'true');
    const label = document.createElement('span');
    label.className = 'btn-texts';
    label.textContent = T('读取实时数据', 'Use live values');
    button.append(icon, label);
    let picker = null;
    if (sources.length > 1) {
      picker = document.createElement('select');
      picker.id = 'live-values-source';
      picker.className = 'live-values-source';
      picker.setAttribute('aria-label', T('遥测数据源', 'Telemetry source'));
      sources.forEach(function (source) {
        const option = document.createElement('option');
        option.value = source.id;
        option.textContent = source.name;
        picker.appendChild(option);
      });
      buttons.appendChild(picker);
    }
    buttons.appendChild(button);
    const note = document.createElement('p');
    note.id = 'live-values-note';
    note.className = 'live-values-note';
    note.setAttribute('role', 'status');
    buttons.insertAdjacentElement('afterend', note);

    button.addEventListener('click', async function () {
      const source = sources.find(function (s) { return s.id === (picker ? picker.value : sources[0].id); });
      button.disabled = true;
      try {
        const answer = await getJson('/latest?source=' + encodeURIComponent(source.id));
        if (!answer.sample) {
          note.textContent = T(source.name + ' 暂无实时数据', 'No sample from ' + source.name + ' yet');
        } else {
          applySample(answer.sample, source, note);
        }
      } catch (e) {
        note.textContent = T('实时数据读取失败，请稍后重试', 'Live values could not be read; try again shortly');
      } finally {
        button.disabled = false;
      }
    });
  }

  async function start() {
    try {
      const answer = await getJson('/sources');
      if (Array.isArray(answer.sources) && answer.sources.length) buildControls(answer.sources);
    } catch (e) {
      // No server, no membership, no sources: the page stays as it is.
    }
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
