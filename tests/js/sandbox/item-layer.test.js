// Which boxes the sandbox canvas's item layer paints again between two
// updates (web/assets/js/sandbox/item-layer.js, loaded straight from its file):
// nothing when nothing changed, the old and new box of a changed item, the box
// of an item that came or went, and of an item brought to the top only that
// item's, not the ones it passed.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadSandboxScripts } = require('./lab-page');

const { ItemLayer } = loadSandboxScripts(['item-layer']);

const box = (n) => ({ left: n, top: n, right: n + 1, bottom: n + 1 });
const item = (id, key = 'k', at = id) => ({ id: String(id), key, boxes: [box(at)] });

// The boxes painted again going from the items `before` to `after`, as their left edges.
function changed(before, after) {
  const layer = Object.create(ItemLayer.prototype);
  ItemLayer.prototype.remember.call(layer, before);
  return Array.from(layer.changedBoxes(after), (b) => b.left).sort((a, b) => a - b);
}

const ABCD = [item(1), item(2), item(3), item(4)];

const CASES = [
  ['nothing changed', ABCD, ABCD, []],
  ['one key changed, in place', ABCD, [item(1), item(2, 'other'), item(3), item(4)], [2, 2]],
  ['one moved: its old and new place', ABCD, [item(1), item(2, 'moved', 9), item(3), item(4)], [2, 9]],
  ['one added on top', ABCD, [...ABCD, item(5)], [5]],
  ['one removed', ABCD, [item(1), item(3), item(4)], [2]],
  ['the first brought to the top: only it', ABCD, [item(2), item(3), item(4), item(1)], [1, 1]],
  ['the last sent to the bottom: only it', ABCD, [item(4), item(1), item(2), item(3)], [4, 4]],
  [
    'two swapped: one of them',
    ABCD,
    [item(1), item(3), item(2), item(4)],
    [
      [2, 2],
      [3, 3],
    ],
  ],
];

for (const [name, before, after, expected] of CASES) {
  test(`item layer: ${name}`, () => {
    // A case may allow several answers (either of two swapped items may count as the one moved).
    const answers = Array.isArray(expected[0]) ? expected : [expected];
    const actual = changed(before, after);
    assert.ok(
      answers.some((answer) => JSON.stringify(answer) === JSON.stringify(actual)),
      `${JSON.stringify(actual)} is none of ${JSON.stringify(answers)}`,
    );
  });
}
