// Every page of the page set, served by the real quorvex-server, audited with
// axe-core's WCAG 2.0/2.1 A and AA rules (and its best-practice rules) in
// Chromium, at a desktop and a phone size, in both languages where a page has
// them, and in the states a user reaches (a dialog open, the other tab
// chosen). New pages come in by one row of PAGES; a page must come in clean,
// or with each finding it keeps listed as an exception with its reason (and
// in docs/accessibility.md).
'use strict';

const { auditRows, PHONE } = require('./audit-rows.js');

// What the design itself asks for stays as it is; each is listed in
// docs/accessibility.md.
const APP_MODE_VIEWPORT = {
  rule: 'meta-viewport',
  target: 'meta[name="viewport"]',
  reason: 'in app mode the app client sets the viewport to "maximum-scale=1.0, user-scalable=no", as the app look asks',
};
const MENU_ACTIVE_GREEN = {
  rule: 'color-contrast',
  target: '.active.mobile-nav-link[href$="user_web.html"]',
  reason: "the current page in the small-screen menu is the navigation bar's accent #07d96c on white (1.9:1)",
};
const MEMBER_ACTIVE_GREEN = {
  rule: 'color-contrast',
  target: '#memberStatus',
  reason: "the active membership status is the design's green #07d96c on white (2.0:1)",
};
const MEMBER_INACTIVE_ORANGE = {
  rule: 'color-contrast',
  target: '#memberStatus',
  reason: "the inactive membership status is the design's orange #ff9800 on white (2.2:1)",
};

// One row per page and state (the fields are described in audit-rows.js).
const PAGES = [
  { name: 'launcher', path: '/pages/app.html', ready: '#quorvex-pwa-tip', exceptions: [APP_MODE_VIEWPORT] },
  { name: 'download page', path: '/pages/download.html' },
  { name: 'log-in (zh)', path: '/pages/login.html' },
  { name: 'log-in (zh), registration tab', path: '/pages/login.html', prepare: (page) => page.click('#registerTab') },
  {
    name: 'log-in (zh), reset dialog',
    path: '/pages/login.html',
    prepare: (page) => page.click('#forgotPasswordLink'),
  },
  { name: 'log-in (zh), app mode', path: '/pages/login.html?from=app', exceptions: [APP_MODE_VIEWPORT] },
  { name: 'log-in (en)', path: '/pages/en/en_login.html' },
  {
    name: 'log-in (en), registration tab',
    path: '/pages/en/en_login.html',
    prepare: (page) => page.click('#registerTab'),
  },
  {
    name: 'log-in (en), reset dialog',
    path: '/pages/en/en_login.html',
    prepare: (page) => page.click('#forgotPasswordLink'),
  },
  {
    name: 'user centre (zh), member',
    path: '/pages/user_web.html',
    account: 'member',
    ready: '#memberStatus.member-status--active',
    exceptions: [MEMBER_ACTIVE_GREEN],
  },
  {
    name: 'user centre (zh), non-member',
    path: '/pages/user_web.html',
    account: 'non-member',
    ready: '#memberStatus.member-status--inactive',
    exceptions: [MEMBER_INACTIVE_ORANGE],
  },
  {
    name: 'user centre (zh), edit dialog',
    path: '/pages/user_web.html',
    account: 'member',
    ready: '#memberStatus.member-status--active',
    prepare: (page) => page.click('#btnEditProfile'),
    exceptions: [MEMBER_ACTIVE_GREEN],
  },
  {
    name: 'user centre (zh), menu',
    path: '/pages/user_web.html',
    account: 'member',
    sizes: [PHONE],
    ready: '#memberStatus.member-status--active',
    prepare: (page) => page.click('#mobile-menu-toggle'),
    exceptions: [MEMBER_ACTIVE_GREEN, MENU_ACTIVE_GREEN],
  },
  {
    name: 'user centre (en), member',
    path: '/pages/en/en_user_web.html',
    account: 'member',
    ready: '#memberStatus.member-status--active',
    exceptions: [MEMBER_ACTIVE_GREEN],
  },
  {
    name: 'user centre (en), non-member',
    path: '/pages/en/en_user_web.html',
    account: 'non-member',
    ready: '#memberStatus.member-status--inactive',
    exceptions: [MEMBER_INACTIVE_ORANGE],
  },
  { name: 'membership page', path: '/pages/member.html' },
  {
    name: 'membership page, sent by a gated page',
    account: 'non-member',
    ready: '#memberBanner:not([hidden])',
    path: '/pages/member.html?redirect=' + encodeURIComponent('/pages/electricity-analysis.html'),
  },
];

auditRows(PAGES);
