// The served pages carry what they carried before their sources were
// assembled from parts: for every page of app-dist/, its ids, the scripts and
// style sheets it loads, the globals its inline scripts publish, its handlers
// and its texts, against the inventory taken once from the page set as built
// before (served-pages.json; page-inventory.js says how it was made). A change
// to a page that means it updates the inventory in the same commit.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { readServedFile, PAGE_SET } = require('../helpers/load-page.js');
const { pageInventory } = require('./page-inventory.js');

const EXPECTED = JSON.parse(fs.readFileSync(path.join(__dirname, 'served-pages.json'), 'utf8'));

function servedPages() {
  return fs
    .readdirSync(path.join(PAGE_SET, 'pages'), { recursive: true })
    .filter((name) => name.endsWith('.html'))
    .map((name) => 'pages/' + name.split(path.sep).join('/'))
    .sort();
}

test('the page set serves the same pages', () => {
  assert.deepEqual(servedPages(), Object.keys(EXPECTED).sort());
});

for (const [page, expected] of Object.entries(EXPECTED)) {
  test(`${page} carries its ids, scripts, globals and texts`, () => {
    const served = pageInventory(readServedFile(page).toString('utf8'));
    for (const list of Object.keys(expected)) {
      const lost = expected[list].filter((value) => !served[list].includes(value));
      const added = served[list].filter((value) => !expected[list].includes(value));
      assert.deepEqual({ lost, added }, { lost: [], added: [] }, `${page}: ${list}`);
    }
  });
}
