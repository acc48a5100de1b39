// scripts/build-app-dist joins a folder of script parts (ai_proxy/ and its
// parts.list) into the one script the pages load: in the listed order, with
// the production origin filled in where a part is a template, and without
// serving the folder; a part missing from the list or from the folder stops
// the build with a message. Run on a small page set of its own.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const ROOT = path.resolve(__dirname, '..', '..', '..');
// The build script and the steps it runs in Node (page parts, page hashes).
const SCRIPTS = ['build-app-dist', 'assemble-pages.js', 'page-script-hashes.js'];

// A checkout with only the build's scripts, its Node packages and the given web/ files.
function checkout(files) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'script-parts-'));
  fs.mkdirSync(path.join(root, 'scripts'));
  for (const script of SCRIPTS) fs.copyFileSync(path.join(ROOT, 'scripts', script), path.join(root, 'scripts', script));
  fs.symlinkSync(path.join(ROOT, 'node_modules'), path.join(root, 'node_modules'));
  for (const [name, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, 'web', name)), { recursive: true });
    fs.writeFileSync(path.join(root, 'web', name), text);
  }
  return root;
}

function build(root) {
  return spawnSync('bash', [path.join(root, 'scripts', 'build-app-dist')], {
    encoding: 'utf8',
    env: { ...process.env, QUORVEX_PRODUCTION_ORIGIN: 'https://tools.example.com' },
  });
}

const listed = (...parts) => '# the parts, in order\n' + parts.join('\n') + '\n';

test('the parts are joined in the listed order, the template filled in, the folder not served', (t) => {
  const root = checkout({
    'assets/js/tool/parts.list': listed('first.js.in', 'second.js'),
    'assets/js/tool/first.js.in': "const ORIGIN = '@QUORVEX_PRODUCTION_ORIGIN@';\n",
    'assets/js/tool/second.js': 'window.tool = ORIGIN;\n',
    'pages/page.html': '<script src="../assets/js/tool.js"></script>\n',
  });
  t.after(() => fs.rmSync(root, { recursive: true, force: true }));
  const run = build(root);
  assert.equal(run.status, 0, run.stderr);
  const out = path.join(root, 'app-dist');
  assert.equal(
    fs.readFileSync(path.join(out, 'assets/js/tool.js'), 'utf8'),
    "const ORIGIN = 'https://tools.example.com';\n\nwindow.tool = ORIGIN;\n",
  );
  assert.deepEqual(fs.readdirSync(path.join(out, 'assets/js')), ['tool.js']);
});

const BROKEN = [
  {
    name: 'a listed part that is missing',
    files: { 'assets/js/tool/parts.list': listed('first.js', 'gone.js'), 'assets/js/tool/first.js': '1;\n' },
    message: /assets\/js\/tool\/parts\.list names gone\.js, which is missing/,
  },
  {
    name: 'a part the list does not name',
    files: {
      'assets/js/tool/parts.list': listed('first.js'),
      'assets/js/tool/first.js': '1;\n',
      'assets/js/tool/forgotten.js': '2;\n',
    },
    message: /assets\/js\/tool\/forgotten\.js is in no parts\.list line/,
  },
];

for (const { name, files, message } of BROKEN) {
  test(`${name} stops the build and leaves no page set`, (t) => {
    const root = checkout(files);
    t.after(() => fs.rmSync(root, { recursive: true, force: true }));
    const run = build(root);
    assert.notEqual(run.status, 0);
    assert.match(run.stderr, message);
    assert.equal(fs.existsSync(path.join(root, 'app-dist', 'assets')), false);
  });
}
