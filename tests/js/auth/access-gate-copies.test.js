// Gated pages carry the access gate pasted inline. Every pasted copy must be
// the snippet itself (only the variant attribute differs) and must come after
// the session client it relies on.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { GATE_PAGES } = require('../../auth-fixtures/gate-pages.js');

const root = path.resolve(__dirname, '../../..');
const GATE = /<script data-kavel-gate="([^"]*)">([\s\S]*?)<\/script>/g;

function gatesIn(text) {
  return [...text.matchAll(GATE)].map((match) => ({ variant: match[1], body: match[2], index: match.index }));
}

function htmlFilesBelow(folder) {
  if (!fs.existsSync(folder)) return [];
  return fs
    .readdirSync(folder, { recursive: true })
    .filter((name) => name.endsWith('.html') || name.endsWith('.html.in'))
    .map((name) => path.join(folder, name));
}

const snippetGates = gatesIn(fs.readFileSync(path.join(root, 'snippets/access-gate.html'), 'utf8'));

test('the snippet holds exactly one gate', () => {
  assert.equal(snippetGates.length, 1);
});

// The browser tests' gate fixture pages, as they are served.
const fixturePages = GATE_PAGES.map(({ pathname, html }) => ({
  file: `tests/auth-fixtures/gate-page.html as ${pathname}`,
  text: html,
}));

const pages = htmlFilesBelow(path.join(root, 'web'))
  .map((file) => ({ file: path.relative(root, file), text: fs.readFileSync(file, 'utf8') }))
  .concat(fixturePages)
  .filter((page) => gatesIn(page.text).length > 0);

test('every fixture page carries the gate', () => {
  assert.equal(fixturePages.length, 6);
  for (const page of fixturePages) assert.ok(pages.includes(page), page.file);
});

for (const page of pages) {
  test(`${page.file}: one unchanged gate after authing-auth.js`, () => {
    const gates = gatesIn(page.text);
    assert.equal(gates.length, 1, 'one gate per page');
    const [gate] = gates;
    assert.ok(['login', 'member'].includes(gate.variant), `variant "${gate.variant}" is login or member`);
    assert.equal(gate.body, snippetGates[0].body, 'the gate is pasted unchanged');
    const sessionClient = page.text.search(/<script[^>]+src="[^"]*assets\/js\/authing-auth\.js\?v=[^"]+"/);
    assert.ok(sessionClient !== -1 && sessionClient < gate.index, 'authing-auth.js is loaded before the gate');
  });
}
