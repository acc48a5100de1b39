// The page-set build's include step (scripts/assemble-pages.js): a marker line
// becomes its part, indented as the marker, with its placeholders filled; parts
// nest; every fault stops the build naming the file and line.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { assembleText, assembleFolder } = require('../../../scripts/assemble-pages.js');

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-parts-'));
test.after(() => fs.rmSync(root, { recursive: true, force: true }));

const PARTS = {
  'parts/line.html': '<p>one</p>\n',
  'parts/two-lines.js': 'function shared() {\n  return 1;\n}\n',
  'parts/blank-line.js': 'a();\n\nb();\n',
  'parts/greeting.html': '<p lang="{{lang}}">{{text}}</p>\n',
  'parts/outer.html': '<div>\n  <!-- @include parts/greeting.html lang={{lang}} text=hi -->\n</div>\n',
  'parts/loop.html': '<!-- @include parts/loop.html -->\n',
  'parts/literal.html': '<p>{{}} {x} {{ spaced }}</p>\n',
};
for (const [name, text] of Object.entries(PARTS)) {
  fs.mkdirSync(path.dirname(path.join(root, name)), { recursive: true });
  fs.writeFileSync(path.join(root, name), text);
}

const assemble = (text, options = {}) => assembleText(text, 'page.html', { root, ...options });

const CASES = [
  {
    name: 'an HTML marker becomes its part',
    source: '<body>\n<!-- @include parts/line.html -->\n</body>',
    assembled: '<body>\n<p>one</p>\n</body>',
  },
  {
    name: 'every line of the part is indented as the marker',
    source: '(function () {\n    // @include parts/two-lines.js\n})();',
    assembled: '(function () {\n    function shared() {\n      return 1;\n    }\n})();',
  },
  {
    name: 'blank lines of the part stay blank',
    source: '  // @include parts/blank-line.js',
    assembled: '  a();\n\n  b();',
  },
  {
    name: 'a style sheet marker',
    source: '/* @include parts/line.html */',
    assembled: '<p>one</p>',
  },
  {
    name: 'placeholders take the marker values',
    source: '<!-- @include parts/greeting.html lang=en text=Hello -->',
    assembled: '<p lang="en">Hello</p>',
  },
  {
    name: 'parts nest, passing their own values on',
    source: '  <!-- @include parts/outer.html lang=zh-CN -->',
    assembled: '  <div>\n    <p lang="zh-CN">hi</p>\n  </div>',
  },
  {
    name: 'text that only looks like a placeholder stays',
    source: '<!-- @include parts/literal.html -->',
    assembled: '<p>{{}} {x} {{ spaced }}</p>',
  },
  {
    name: 'a marker inside other text is left alone',
    source: '<p>see <!-- @include parts/line.html --> here</p>\nx(); // @include parts/line.html',
    assembled: '<p>see <!-- @include parts/line.html --> here</p>\nx(); // @include parts/line.html',
  },
];

for (const { name, source, assembled } of CASES) {
  test(name, () => {
    assert.equal(assemble(source), assembled);
  });
}

const FAULTS = [
  {
    name: 'a missing part',
    source: 'x\n<!-- @include parts/none.html -->',
    error: /^page\.html:2: no part parts\/none\.html$/,
  },
  {
    name: 'a placeholder without a value',
    source: '<!-- @include parts/greeting.html lang=en -->',
    error: /^page\.html:1: parts\/greeting\.html needs a value for \{\{text\}\}$/,
  },
  {
    name: 'a value no placeholder takes',
    source: '<!-- @include parts/line.html lang=en -->',
    error: /^page\.html:1: parts\/line\.html takes no lang$/,
  },
  { name: 'a pair without a name', source: '<!-- @include parts/line.html =en -->', error: /"=en" is not name=value/ },
  { name: 'a part outside the repository', source: '<!-- @include ../secret.txt -->', error: /outside the repository/ },
  { name: 'a part that includes itself', source: '<!-- @include parts/loop.html -->', error: /nested deeper than 8/ },
];

for (const { name, source, error } of FAULTS) {
  test(`refused: ${name}`, () => {
    assert.throws(() => assemble(source), { message: error });
  });
}

test('the parts taken are reported, nested ones too', () => {
  const used = new Set();
  assemble('<!-- @include parts/outer.html lang=en -->', { used });
  assert.deepEqual([...used].sort(), ['parts/greeting.html', 'parts/outer.html']);
});

test('a folder is assembled in place, its vendored libraries left alone', () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-assembled-'));
  const marker = '<!-- @include page-parts/wechat-class.html -->\n';
  const files = {
    'pages/a.html': marker,
    'pages/b.html': '<p>no marker</p>\n',
    'assets/js/c.js.in': '// @include page-parts/shell-test.js\n',
    'assets/vendor/lib/d.html': marker,
    'assets/e.txt': marker,
  };
  for (const [name, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(folder, name)), { recursive: true });
    fs.writeFileSync(path.join(folder, name), text);
  }
  try {
    assert.deepEqual(assembleFolder(folder).sort(), ['assets/js/c.js.in', 'pages/a.html']);
    assert.match(fs.readFileSync(path.join(folder, 'pages/a.html'), 'utf8'), /MicroMessenger/);
    assert.match(fs.readFileSync(path.join(folder, 'assets/js/c.js.in'), 'utf8'), /function runsInDesktopShell/);
    for (const untouched of ['pages/b.html', 'assets/vendor/lib/d.html', 'assets/e.txt']) {
      assert.equal(fs.readFileSync(path.join(folder, untouched), 'utf8'), files[untouched], untouched);
    }
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
