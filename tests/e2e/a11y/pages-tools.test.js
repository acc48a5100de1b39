// The tool pages (the power-quality diagnosis, the SCADA wall, the power
// sandbox), served by the real quorvex-server, audited with axe-core's WCAG
// 2.0/2.1 A and AA rules and its best-practice rules in Chromium, at a desktop
// and a phone size, in both languages where a page has them. A new tool page
// is one row of PAGES and must come in clean, or with each finding it keeps
// listed as an exception with its reason (and in docs/accessibility.md).
'use strict';

const { auditRows } = require('./audit-rows.js');

// What the design itself asks for stays as it is; each is listed in
// docs/accessibility.md.
const CALENDAR_BACKDROP = {
  rule: 'color-contrast',
  within: '#forecastCalendarBg',
  reason:
    'the month calendar is a decorative backdrop at opacity 0.14 behind the bill estimate, as the sandbox look asks',
};

// The diagnosis page has drawn its charts and they have stopped moving.
function diagnosisDrawn() {
  const app = window.KavelApp;
  return (
    window.Chart &&
    app &&
    app.charts &&
    ['waterChart', 'barChart', 'pieChart'].every(
      (name) => app.charts[name] && !window.Chart.animator.running(app.charts[name]),
    )
  );
}

// The wall shows its first sample.
function wallFilled() {
  return window.waterMonitorInstance && document.getElementById('temp-value').textContent !== '--';
}

// The alarm dialog, open on every alarm so far.
async function openAllAlarms(page) {
  await page.click('.view-all-alerts');
  await page.waitForSelector('#alert-modal.active');
}

// The sandbox runs its frame loop and has typeset its formulas.
function sandboxStarted() {
  return (
    window.PowerLab && window.PowerLab.page.view.vizInitialised && document.querySelector('#katexFormulaZone .katex')
  );
}

// One row per page and state (the fields are described in audit-rows.js).
const PAGES = [
  { name: 'diagnosis (zh)', path: '/pages/electricity-analysis.html', account: 'member', ready: diagnosisDrawn },
  { name: 'diagnosis (en)', path: '/pages/en/en_electricity-analysis.html', account: 'member', ready: diagnosisDrawn },
  {
    name: 'SCADA wall (zh)',
    path: '/pages/real_time_electricity_scada/real_time_electricity_SCADA.html',
    account: 'member',
    ready: wallFilled,
  },
  {
    name: 'SCADA wall (zh), all alarms',
    path: '/pages/real_time_electricity_scada/real_time_electricity_SCADA.html',
    account: 'member',
    ready: wallFilled,
    prepare: openAllAlarms,
  },
  {
    name: 'SCADA wall (en)',
    path: '/pages/en/en_real_time_electricity_SCADA.html',
    account: 'member',
    ready: wallFilled,
  },
  {
    name: 'power sandbox',
    path: '/pages/kavel_power_lab.html',
    account: 'member',
    ready: sandboxStarted,
    exceptions: [CALENDAR_BACKDROP],
  },
  {
    name: 'power sandbox, calculator',
    path: '/pages/kavel_power_lab.html',
    account: 'member',
    ready: sandboxStarted,
    prepare: (page) => page.click('#tabCalc'),
  },
];

auditRows(PAGES);
