// The website (the home pages, the contact page, the three service pages,
// each in both languages) served by the real quorvex-server, audited with
// axe-core's WCAG 2.0/2.1 A and AA rules and its best-practice rules in
// Chromium, at a desktop and a phone size, signed in as a member so the
// gated pages show. A new website page is one row of PAGES and must come in
// clean, or with each finding it keeps listed as an exception with its reason
// (and in docs/accessibility.md).
'use strict';

const { auditRows } = require('./audit-rows.js');

const CARDS = '.cards-container .card';

// One row per page and state (the fields are described in audit-rows.js).
const PAGES = [
  { name: 'home (zh)', path: '/pages/index.html', account: 'member' },
  { name: 'home (en)', path: '/pages/en/en_index.html', account: 'member' },
  { name: 'English entry', path: '/pages/en/index.html', account: 'member' },
  { name: 'contact (zh)', path: '/pages/contact-forms.html', account: 'member', ready: CARDS },
  { name: 'contact (en)', path: '/pages/en/en_contact-forms.html', account: 'member', ready: CARDS },
  { name: 'retrofit (zh)', path: '/pages/1000perAncker.html', account: 'member' },
  { name: 'retrofit (en)', path: '/pages/en/en_1000perAncker.html', account: 'member' },
  { name: 'monitoring (zh)', path: '/pages/24_7_monitoring.html', account: 'member' },
  { name: 'monitoring (en)', path: '/pages/en/en_24_7_monitoring.html', account: 'member' },
  { name: 'platform (zh)', path: '/pages/connect_other_entity.html', account: 'member' },
  { name: 'platform (en)', path: '/pages/en/en_em_connect_other_entity.html', account: 'member' },
];

auditRows(PAGES);
