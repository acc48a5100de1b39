// The launcher's four tool cards as a user sees them: the card, its title and
// the page (asset key) it opens with "from=app".
'use strict';

const LAUNCHER_CARDS = [
  { selector: '.app-launcher-card--chat', title: 'AI 对话', path: '/pages/search.html' },
  { selector: '.app-launcher-card--pq', title: '电能质量分析', path: '/pages/electricity-analysis.html' },
  {
    selector: '.app-launcher-card--scada',
    title: 'SCADA 监控',
    path: '/pages/real_time_electricity_scada/real_time_electricity_SCADA.html',
  },
  { selector: '.app-launcher-card--lab', title: '配电沙盒', path: '/pages/kavel_power_lab.html' },
];

module.exports = { LAUNCHER_CARDS };
