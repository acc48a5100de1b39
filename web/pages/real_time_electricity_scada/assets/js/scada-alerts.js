/*
 * SCADAAlerts: the alarm rules, the alarm list and the alarm panel. The list is
 * rebuilt from scratch for every sample (no acknowledgement, no history): for
 * each quantity the critical test is tried first, the warning test only when it
 * fails, so one sample raises at most one alarm per quantity. New alarms go to
 * the front, so the panel shows the last quantity evaluated on top.
 * Also publishes showAllAlerts() for the "view all alerts" button.
 *
 * Load after scada-config.js and scada-utils.js.
 */
(function () {
  'use strict';

  const utils = window.SCADAUtils;
  const config = window.SCADA_CONFIG;
  const T = (zh, en) => utils.text(zh, en);

  // In the English texts the name and the rest are separated by a space.
  const join = (name, rest) => name + T('', ' ') + rest;
  const below = (limit) => (v) => v < limit;
  const above = (limit) => (v) => v > limit;
  const outside = (low, high) => (v) => v < low || v > high;

  // Per quantity, in evaluation order: [level, breaks the rule, message, action].
  /** @type {Array<[string, Array<[string, (value: number) => boolean, (name: string, value: string) => string, string]>]>} */
  const RULES = [
    ['temperature', [
      ['critical', outside(198, 242), (n, v) => join(n, T('越限 (当前: ' + v + ' V)', 'out of limit (' + v + ' V)')), T('检查馈线电压与有载调压', 'Check feeder / AVR')],
      ['warning', outside(204, 236), (n, v) => join(n, T('接近限值 (' + v + ' V)', 'near limit (' + v + ' V)')), T('加强趋势监测', 'Trend monitoring')],
    ]],
    ['ammonia', [
      ['critical', outside(49.5, 50.5), (n, v) => join(n, T('偏差过大 (' + v + ' Hz)', 'deviation (' + v + ' Hz)')), T('检查电网或同期装置', 'Check grid / genset sync')],
      ['warning', outside(49.8, 50.2), (n, v) => join(n, T('轻微漂移 (' + v + ' Hz)', 'drift (' + v + ' Hz)')), T('关注电能质量录波', 'Monitor PQ recorder')],
    ]],
    ['salinity', [
      ['critical', below(0.85), (n, v) => join(n, T('过低 (' + v + ')', 'too low (' + v + ')')), T('投切无功补偿/SVG', 'Enable SVG / cap bank')],
      ['warning', below(0.9), (n, v) => join(n, T('偏低 (' + v + ')', 'below target (' + v + ')')), T('复核补偿容量', 'Review cap settings')],
    ]],
    ['alkalinity', [
      ['critical', above(8), (n, v) => join(n, T('偏高 (' + v + '%)', 'high (' + v + '%)')), T('检查有源/无源滤波', 'Check harmonic filters')],
      ['warning', above(5), (n, v) => join(n, T('升高 (' + v + '%)', 'elevated (' + v + '%)')), T('排查非线性负荷', 'Identify nonlinear loads')],
    ]],
    ['oxygen', [
      ['critical', above(3), (n, v) => join(n, T('过高 (' + v + '%)', 'high (' + v + '%)')), T('建议负荷均衡', 'Rebalance phases')],
      ['warning', above(2), (n, v) => join(n, T('偏高 (' + v + '%)', 'elevated (' + v + '%)')), T('检查单相负荷分布', 'Check single-phase loads')],
    ]],
    ['ph', [
      ['critical', above(85), (n, v) => join(n, T('告警 (' + v + '°C)', 'alarm (' + v + '°C)')), T('降载并红外测温', 'Reduce load / IR scan')],
      ['warning', above(70), (n, v) => join(n, T('温升偏高 (' + v + '°C)', 'high (' + v + '°C)')), T('检查母线接头', 'Inspect busbar joints')],
    ]],
  ];

  const LEVEL_TEXTS = {
    critical: T('🔴 严重', '🔴 Critical'),
    warning: T('🟡 警告', '🟡 Warning'),
    info: T('🟢 信息', '🟢 Info'),
  };

  function paramName(key) {
    return (utils.english ? config.paramNamesEn : config.paramNames)[key];
  }

  function checkAlerts(monitor, data) {
    RULES.forEach(function (entry) {
      const key = entry[0];
      // Printed in the shortest form: the text 221.0 reads 221.
      const value = utils.parseFloatSafe(data && data[key]);
      const broken = entry[1].find(function (rule) { return rule[1](value); });
      if (broken) addAlert(monitor, broken[0], broken[2](paramName(key), String(value)), broken[3]);
    });
  }

  function addAlert(monitor, level, message, action) {
    const now = Date.now();
    monitor.alerts.unshift({
      id: now + Math.random(),
      level: level,
      message: message,
      action: action || '',
      timestamp: new Date(now),
      isNew: true,
    });
    if (monitor.alerts.length > config.maxAlerts) monitor.alerts.length = config.maxAlerts;
    updateAlertPanel(monitor);
  }

  function alertItem(level, time, message, action) {
    const item = document.createElement('div');
    item.className = 'alert-item alert-' + level;
    const icon = document.createElement('span');
    icon.className = 'alert-icon';
    icon.textContent = (config.alertLevels[level] || config.alertLevels.info).icon;
    const content = document.createElement('div');
    content.className = 'alert-content';
    const parts = [['alert-time', time], ['alert-message', message]];
    if (action) parts.push(['alert-action', '→ ' + action]);
    parts.forEach(function (part) {
      const line = document.createElement('div');
      line.className = part[0];
      line.textContent = part[1];
      content.appendChild(line);
    });
    item.append(icon, content);
    return item;
  }

  function updateAlertPanel(monitor) {
    const list = utils.getElement('alert-list');
    const count = utils.getElement('alert-count');
    const alerts = monitor.alerts;
    if (count) {
      count.textContent = String(alerts.length);
      count.classList.toggle('has-alerts', alerts.length > 0);
    }
    if (!list) return;
    list.replaceChildren();
    if (alerts.length === 0) {
      list.appendChild(alertItem('info', '--:--', T('系统运行正常', 'System normal'), ''));
      return;
    }
    alerts.forEach(function (alert) {
      const item = alertItem(alert.level, utils.formatTime(alert.timestamp), alert.message, alert.action);
      // One sample adds its alarms one by one, each redrawing the list; an alarm
      // stays new until its flash has run, so the final drawing still flashes.
      if (alert.isNew) {
        item.classList.add('alert-new');
        item.addEventListener('animationend', function () {
          item.classList.remove('alert-new');
          alert.isNew = false;
        }, { once: true });
      }
      list.appendChild(item);
    });
  }

  function showAllAlerts(monitor) {
    if (!monitor.alerts.length) {
      utils.showModal(T('提示', 'Notice'), T('当前没有告警记录', 'No alerts'));
      return;
    }
    const boxes = monitor.alerts.map(function (alert) {
      const style = config.alertLevels[alert.level] || { color: '#9e9e9e', background: '#f5f5f5' };
      const levelText = LEVEL_TEXTS[alert.level] || T('⚪ 未知', '⚪ Unknown');
      const action = alert.action
        ? '<div class="all-alerts-action">→ ' + utils.escapeHtml(alert.action) + '</div>'
        : '';
      return '<div class="all-alerts-item" style="border-left-color:' + style.color + ';background:' + style.background + '">' +
        '<div class="all-alerts-head">' + utils.escapeHtml(utils.formatTime(alert.timestamp)) + ' - ' + levelText + '</div>' +
        '<div class="all-alerts-message">' + utils.escapeHtml(alert.message) + '</div>' + action + '</div>';
    });
    utils.showModal(T('所有告警记录', 'All alerts'), '<div class="all-alerts">' + boxes.join('') + '</div>');
  }

  window.SCADAAlerts = {
    RULES: RULES,
    checkAlerts: checkAlerts,
    addAlert: addAlert,
    updateAlertPanel: updateAlertPanel,
    showAllAlerts: showAllAlerts,
  };

  window.showAllAlerts = function () {
    if (!window.waterMonitorInstance) {
      utils.showModal('提示', '监控系统尚未初始化');
      return;
    }
    showAllAlerts(window.waterMonitorInstance);
  };
})();
