// The access-gate fixture pages: gate-page.html filled in for each folder depth
// of the page set and each gate variant, and assembled as the page set is (the
// gate comes from page-parts/). The browser tests answer them as if they were
// part of the page set, at /pages/<folder>gate-<variant>.html.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const { assembleText } = require('../../scripts/assemble-pages.js');

const TEMPLATE = fs.readFileSync(path.join(__dirname, 'gate-page.html'), 'utf8');

const FOLDERS = [
  { folder: '', label: 'pages', lang: 'zh-CN' },
  { folder: 'en/', label: 'en/', lang: 'en' },
  { folder: 'real_time_electricity_scada/', label: 'real_time_electricity_scada/', lang: 'zh-CN' },
];

function fill(values) {
  return TEMPLATE.replace(/\{\{(\w+)\}\}/g, (placeholder, name) => {
    if (!(name in values)) throw new Error(`gate-page.html: nothing to fill in for ${placeholder}`);
    return values[name];
  });
}

// [{ pathname: '/pages/en/gate-login.html', html }, …]
const GATE_PAGES = FOLDERS.flatMap(({ folder, label, lang }) =>
  ['member', 'login'].map((variant) => ({
    pathname: `/pages/${folder}gate-${variant}.html`,
    html: assembleText(
      fill({ lang, variant, folder: label, up: folder ? '../../' : '../' }),
      'tests/auth-fixtures/gate-page.html',
    ),
  })),
);

// The page's HTML, or null when no fixture page has that path.
function gatePage(pathname) {
  const page = GATE_PAGES.find((candidate) => candidate.pathname === pathname);
  return page ? page.html : null;
}

module.exports = { GATE_PAGES, gatePage };
