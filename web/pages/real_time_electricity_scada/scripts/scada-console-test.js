/*
 * Operator self-check for the SCADA wall. No page loads this file: paste it
 * into the web view's developer console on a running wall. It checks the
 * elements the scripts rely on, the monitor, the global functions, the three
 * libraries, the clock, a live voltage, the registry dialog and the chart and
 * result areas, then prints "通过: passed/total" and the failures.
 */
(function () {
  'use strict';

  const IDS = [
    'background-video', 'mobile-menu-toggle', 'mobile-menu', 'current-time',
    'temp-value', 'ammonia-value', 'salinity-value', 'alkalinity-value', 'oxygen-value', 'ph-value',
    'temp-card', 'ammonia-card', 'salinity-card', 'alkalinity-card', 'oxygen-card', 'ph-card',
    'temp-linkage', 'ammonia-linkage', 'salinity-linkage', 'alkalinity-linkage', 'oxygen-linkage', 'ph-linkage',
    'refresh-data', 'analyze-btn', 'suggest-btn',
    'trend-chart', 'trend-chart-fallback', 'bar-chart', 'bar-chart-fallback', 'pie-chart', 'pie-chart-fallback', 'trend-legend',
    'alert-list', 'alert-count',
    'result', 'result-content', 'dual-result-content', 'analysis-content', 'suggestion-content', 'status',
    'loading-overlay', 'alert-modal', 'alert-modal-body',
  ];
  const FUNCTIONS = ['showDeviceDetails', 'showAllAlerts', 'exportToPDF', 'exportToExcel', 'showAlertModal', 'closeAlertModal'];

  const checks = [];
  const check = (name, test) => {
    let passed = false;
    try {
      passed = Boolean(test());
    } catch (error) {
      passed = false;
    }
    checks.push({ name: name, passed: passed });
  };

  IDS.forEach(function (id) { check('元素 #' + id, function () { return document.getElementById(id); }); });
  check('监控实例 waterMonitorInstance', function () { return window.waterMonitorInstance instanceof window.RealtimeWaterMonitor; });
  FUNCTIONS.forEach(function (name) { check('全局函数 ' + name, function () { return typeof window[name] === 'function'; }); });
  check('图表库 Chart.js', function () { return window.Chart && typeof window.Chart.register === 'function'; });
  check('Markdown 库 marked', function () { return window.marked && typeof window.marked.parse === 'function'; });
  check('PDF 库 jsPDF', function () { return window.jspdf && typeof window.jspdf.jsPDF === 'function'; });
  check('时钟 H:MM:SS', function () { return /^\d{1,2}:\d{2}:\d{2}$/.test(document.getElementById('current-time').textContent.trim()); });
  check('电压数值', function () { return document.getElementById('temp-value').textContent.trim() !== '--'; });
  check('设备台账弹窗打开并关闭', function () {
    const modal = document.getElementById('alert-modal');
    window.showDeviceDetails();
    const opened = modal.classList.contains('active');
    window.closeAlertModal();
    return opened && !modal.classList.contains('active');
  });
  check('图表区域', function () { return document.querySelector('.charts-section canvas#trend-chart'); });
  check('结果区域', function () { return document.getElementById('result') && document.getElementById('result-content'); });

  const failed = checks.filter(function (c) { return !c.passed; });
  console.log('通过: ' + (checks.length - failed.length) + '/' + checks.length);
  if (failed.length) console.log('失败: ' + failed.map(function (c) { return c.name; }).join(', '));
  return { passed: checks.length - failed.length, total: checks.length, failed: failed.map(function (c) { return c.name; }) };
})();
