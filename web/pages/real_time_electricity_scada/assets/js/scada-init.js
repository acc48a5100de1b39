/*
 * The wall's start-up: the background video, the modal's veil, the device
 * registry dialog (showDeviceDetails), a wait of at most 5 s for the chart
 * library, the AI proxy client, the Markdown library and the SCADA scripts,
 * then the one monitor, published as waterMonitorInstance, handed to
 * SCADALive (scada-live.js) for the live mode.
 *
 * Load last of the SCADA scripts.
 */
(function () {
  'use strict';

  const DEPENDENCY_CHECKS = 50;
  const DEPENDENCY_PERIOD_MS = 100;
  const SCADA_OBJECTS = ['SCADA_CONFIG', 'SCADAUtils', 'SCADACharts', 'SCADAAlerts', 'SCADAExport', 'RealtimeWaterMonitor', 'SCADAAI'];

  function T(zh, en) {
    return window.SCADAUtils ? window.SCADAUtils.text(zh, en) : zh;
  }

  function chartLibraryReady() {
    return Boolean(window.Chart && (typeof window.Chart.register === 'function' || window.chartJsLoaded));
  }

  function dependenciesReady() {
    return chartLibraryReady() && Boolean(window.AIProxy) && Boolean(window.marked) &&
      SCADA_OBJECTS.every(function (name) { return Boolean(window[name]); });
  }

  // The video shows at 60 % once it has data (or autoplay is refused); the poster fades out.
  function setUpBackgroundVideo() {
    const video = /** @type {HTMLVideoElement} */ (document.getElementById('background-video'));
    const poster = document.querySelector('.video-poster');
    if (!video) return;
    const reveal = function () {
      video.classList.add('is-visible');
      if (poster) poster.classList.add('is-faded');
    };
    video.addEventListener('loadeddata', reveal, { once: true });
    const playing = video.play && video.play();
    if (playing && typeof playing.catch === 'function') playing.catch(reveal);
  }

  function setUpModalVeil() {
    const modal = document.getElementById('alert-modal');
    if (!modal) return;
    modal.addEventListener('click', function (event) {
      if (event.target === modal) window.SCADAUtils.closeModal();
    });
  }

  function deviceRegistryText() {
    const utils = window.SCADAUtils;
    const now = new Date();
    const time = utils.formatTime(now);
    const minuteAgo = utils.formatTime(new Date(now.getTime() - 60000));
    const lines = utils.english ? [
      'Device registry:', '',
      '1. RTU / Smart meters',
      '- RTU-01: Online 🟢 | Location: Main switchboard | Last comm: ' + time,
      '- Meter-A: Online 🟢 | Location: Feeder-1 | Last comm: ' + time,
      '- Meter-B: Offline 🔴 | Location: Feeder-2 | Last comm: 2h ago', '',
      '2. Edge gateway',
      '- GW-01: Online 🟢 | IP: 192.168.1.100 | Modbus TCP OK', '',
      '3. Comm log',
      '- ' + time + ': Telemetry OK',
      '- ' + minuteAgo + ': Telemetry OK',
    ] : [
      '设备台账信息：', '',
      '1. RTU / 智能表计',
      '- RTU-01: 在线 🟢 | 位置: 主配电柜 | 最后通信: ' + time,
      '- 表计-A: 在线 🟢 | 位置: 1#馈线 | 最后通信: ' + time,
      '- 表计-B: 离线 🔴 | 位置: 2#馈线 | 最后通信: 2小时前', '',
      '2. 边缘网关',
      '- GW-01: 在线 🟢 | IP: 192.168.1.100 | Modbus TCP 正常', '',
      '3. 通信日志',
      '- ' + time + ': 遥测数据接收正常',
      '- ' + minuteAgo + ': 遥测数据接收正常',
    ];
    return lines.join('\n');
  }

  window.showDeviceDetails = function () {
    if (!window.SCADAUtils) return;
    window.SCADAUtils.showModal(T('设备台账', 'Device registry'), deviceRegistryText());
  };

  function startMonitor() {
    const missing = SCADA_OBJECTS.filter(function (name) { return !window[name]; });
    if (missing.length) {
      console.error('SCADA 脚本缺失，监控无法启动: ' + missing.join(', '));
      return;
    }
    const Monitor = window.RealtimeWaterMonitor;
    Monitor.prototype.analyzeWater = function () { return window.SCADAAI.analyzeWater(this); };
    Monitor.prototype.getSuggestions = function () { return window.SCADAAI.getSuggestions(this); };
    try {
      window.waterMonitorInstance = new Monitor();
      // Live telemetry when the server has sources; otherwise the simulator, marked as such.
      if (window.SCADALive) window.SCADALive.attach(window.waterMonitorInstance);
    } catch (error) {
      console.error('监控系统初始化失败:', error);
      window.SCADAUtils.showModal('错误', '监控系统初始化失败: ' + (error && error.message ? error.message : String(error)));
    }
  }

  function waitForDependencies(checksLeft) {
    if (dependenciesReady()) {
      startMonitor();
      return;
    }
    if (checksLeft <= 0) {
      console.warn('部分依赖加载超时，继续初始化');
      if (!chartLibraryReady()) console.warn('Chart.js未加载，图表功能可能不可用');
      startMonitor();
      return;
    }
    setTimeout(function () { waitForDependencies(checksLeft - 1); }, DEPENDENCY_PERIOD_MS);
  }

  function start() {
    if (!window.SCADAUtils) {
      console.error('SCADAUtils 未加载，监控无法启动');
      return;
    }
    setUpBackgroundVideo();
    setUpModalVeil();
    waitForDependencies(DEPENDENCY_CHECKS);
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
