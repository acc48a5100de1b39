// The access gate is written once (page-parts/access-gate.html) and put into
// the gated pages by the page-set build. Every gated page, as served, carries
// it exactly once, in its variant, after the session client it relies on; no
// source carries a copy of its own.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { GATE_PAGES } = require('../../auth-fixtures/gate-pages.js');
const { readServedFile, ROOT } = require('../helpers/load-page.js');
const { assembleText } = require('../../../scripts/assemble-pages.js');

const GATE = /<script data-kavel-gate="([^"]*)">([\s\S]*?)<\/script>/g;

// Each gated page and its variant: "member" also sends non-members to member.html.
const GATED_PAGES = [
  ['pages/02_search.html', 'member'],
  ['pages/1000perAncker.html', 'member'],
  ['pages/24_7_monitoring.html', 'member'],
  ['pages/connect_other_entity.html', 'member'],
  ['pages/contact-forms.html', 'login'],
  ['pages/electricity-analysis.html', 'member'],
  ['pages/search.html', 'member'],
  ['pages/real_time_electricity_scada/real_time_electricity_SCADA.html', 'member'],
  ['pages/en/en_1000perAncker.html', 'login'],
  ['pages/en/en_24_7_monitoring.html', 'login'],
  ['pages/en/en_contact-forms.html', 'login'],
  ['pages/en/en_electricity-analysis.html', 'login'],
  ['pages/en/en_em_connect_other_entity.html', 'login'],
  ['pages/en/en_real_time_electricity_SCADA.html', 'login'],
  ['pages/en/en_search.html', 'member'],
];

function gatesIn(text) {
  return [...text.matchAll(GATE)].map((match) => ({ variant: match[1], body: match[2], index: match.index }));
}

function filesBelow(folder, pattern) {
  return fs
    .readdirSync(folder, { recursive: true })
    .filter((name) => pattern.test(name))
    .map((name) => path.join(folder, name));
}

const partGates = gatesIn(
  assembleText(fs.readFileSync(path.join(ROOT, 'page-parts/access-gate.html'), 'utf8'), 'page-parts/access-gate.html'),
);

test('the part holds exactly one gate, its variant left to the page', () => {
  assert.equal(partGates.length, 1);
  assert.equal(partGates[0].variant, '{{gate}}');
});

test('no page source carries a gate of its own: they include the part', () => {
  const copies = filesBelow(path.join(ROOT, 'web'), /\.html(\.in)?$/).filter(
    (file) => gatesIn(fs.readFileSync(file, 'utf8')).length > 0,
  );
  assert.deepEqual(copies, []);
});

test('the served page set has no other gated page', () => {
  const servedRoot = path.join(ROOT, 'app-dist');
  const gated = filesBelow(path.join(servedRoot, 'pages'), /\.html$/)
    .filter((file) => gatesIn(fs.readFileSync(file, 'utf8')).length > 0)
    .map((file) => path.relative(servedRoot, file))
    .sort();
  assert.deepEqual(gated, GATED_PAGES.map(([page]) => page).sort());
});

const pages = GATED_PAGES.map(([page, variant]) => ({
  name: page,
  variant,
  text: readServedFile(page).toString('utf8'),
})).concat(
  GATE_PAGES.map(({ pathname, html }) => ({
    name: `tests/auth-fixtures/gate-page.html as ${pathname}`,
    variant: /gate-(\w+)\.html$/.exec(pathname)[1],
    text: html,
  })),
);

for (const page of pages) {
  test(`${page.name}: the ${page.variant} gate, once, after authing-auth.js`, () => {
    const gates = gatesIn(page.text);
    assert.equal(gates.length, 1, 'one gate per page');
    const [gate] = gates;
    assert.equal(gate.variant, page.variant);
    assert.equal(gate.body, partGates[0].body, 'the gate is the part');
    const sessionClient = page.text.search(/<script[^>]+src="[^"]*assets\/js\/authing-auth\.js\?v=[^"]+"/);
    assert.ok(sessionClient !== -1 && sessionClient < gate.index, 'authing-auth.js is loaded before the gate');
  });
}
