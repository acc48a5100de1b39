// The central registry: each start function runs at most once, a failed run
// can be tried again, and reset forgets the run marks.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain } = require('../helpers/load-page');

function registryPage(extra = {}) {
  return loadPage({
    url: 'http://localhost:8001/pages/index.html',
    scripts: ['assets/js/escape-html.js', 'assets/js/utils.js', 'assets/js/central-registry.js'],
    ...extra,
  });
}

test('execute runs a function once, with its arguments, and returns its result', async () => {
  const page = await registryPage();
  const { registry } = page.window.KavelApp;
  const calls = [];
  registry.register('initCharts', (a, b) => {
    calls.push([a, b]);
    return 'drawn';
  });
  assert.equal(registry.execute('initCharts', [1, 2]), 'drawn');
  assert.equal(registry.execute('initCharts', [3, 4]), undefined);
  assert.deepEqual(calls, [[1, 2]]);
  assert.ok(registry.isInitialized('initCharts'));
  assert.ok(page.messages('debug').includes('函数 initCharts 已执行，跳过'));
  page.close();
});

test('reset and resetAll let functions run again', async () => {
  const page = await registryPage();
  const { registry } = page.window.KavelApp;
  let runs = 0;
  registry.register('a', () => {
    runs += 1;
  });
  registry.register('b', () => {
    runs += 10;
  });
  registry.execute('a');
  registry.execute('b');
  registry.reset('a');
  assert.deepEqual(plain(registry.getInitialized()), ['b']);
  registry.execute('a');
  registry.resetAll();
  registry.execute('a');
  registry.execute('b');
  assert.equal(runs, 1 + 10 + 1 + 1 + 10);
  page.close();
});

test('a function that throws stays not run, so a later execute tries again', async () => {
  const page = await registryPage();
  const { registry } = page.window.KavelApp;
  let attempts = 0;
  registry.register('initVideoPlayer', () => {
    attempts += 1;
    if (attempts === 1) throw new Error('no video yet');
  });
  assert.throws(() => registry.execute('initVideoPlayer'), { message: 'no video yet' });
  assert.equal(registry.isInitialized('initVideoPlayer'), false);
  assert.ok(page.messages('error').some((m) => m.startsWith('执行函数 initVideoPlayer 失败:')));
  registry.execute('initVideoPlayer');
  assert.equal(attempts, 2);
  assert.ok(registry.isInitialized('initVideoPlayer'));
  page.close();
});

const ODD_CALLS = [
  { name: 'an unregistered name', setup: () => {}, level: 'warn', message: '函数 initGhost 未注册' },
  {
    name: 'a registered value that is not a function',
    setup: (r) => r.register('initGhost', 42),
    level: 'error',
    message: '函数 initGhost 不是有效的函数',
  },
];

for (const c of ODD_CALLS) {
  test(`execute of ${c.name} returns nothing and says so`, async () => {
    const page = await registryPage();
    const { registry } = page.window.KavelApp;
    c.setup(registry);
    assert.equal(registry.execute('initGhost'), undefined);
    assert.equal(registry.isInitialized('initGhost'), false);
    assert.ok(page.messages(c.level).includes(c.message));
    page.close();
  });
}

test('replacing a registration warns; start functions defined before the registry are adopted', async () => {
  const page = await loadPage({
    url: 'http://localhost:8001/pages/index.html',
    head: '<script>function initPatentCardFlip() { window.flipped = true; } function initSomethingElse() {}</script>',
    scripts: ['assets/js/escape-html.js', 'assets/js/utils.js', 'assets/js/central-registry.js'],
  });
  const { registry } = page.window.KavelApp;
  assert.deepEqual(plain(registry.getRegistered()), ['initPatentCardFlip']);
  registry.execute('initPatentCardFlip');
  assert.equal(page.window.flipped, true);
  registry.register('initPatentCardFlip', () => {});
  assert.ok(page.messages('warn').includes('函数 initPatentCardFlip 已注册，将被覆盖'));
  page.close();
});

test('without the namespace the registry does not install itself', async () => {
  const page = await loadPage({
    url: 'http://localhost:8001/pages/index.html',
    scripts: ['assets/js/central-registry.js'],
  });
  assert.equal(page.window.KavelApp, undefined);
  assert.deepEqual(page.errors, []);
  page.close();
});
