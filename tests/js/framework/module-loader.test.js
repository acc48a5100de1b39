// KavelModuleLoader: dependency order, cycle detection, failure isolation and
// the progress records.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain } = require('../helpers/load-page');

async function freshLoader() {
  const page = await loadPage({
    url: 'http://localhost:8001/pages/index.html',
    scripts: ['assets/js/module-loader.js'],
  });
  const Loader = page.window.KavelModuleLoader.constructor;
  return { page, loader: new Loader() };
}

// Registers [name, deps, behaviour] rows; behaviour "ok", "throw", "reject" or "async".
function register(loader, rows, order) {
  for (const [name, deps, behaviour = 'ok'] of rows) {
    loader.register(name, {
      deps,
      init() {
        order.push(name);
        if (behaviour === 'throw') throw new Error(name + ' broke');
        if (behaviour === 'reject') return Promise.reject(new Error(name + ' refused'));
        if (behaviour === 'async')
          return new Promise((resolve) =>
            setTimeout(() => {
              order.push(name + ':done');
              resolve();
            }, 5),
          );
        return undefined;
      },
    });
  }
}

test('modules run after their dependencies, each once, in registration order otherwise', async () => {
  const { page, loader } = await freshLoader();
  const order = [];
  register(
    loader,
    [
      ['charts', ['core-utils']],
      ['electricity-analysis', ['core-utils', 'charts']],
      ['core-utils', []],
      ['video-player', ['browser-detection']],
      ['browser-detection', ['core-utils']],
    ],
    order,
  );
  const result = await loader.initAll();
  assert.deepEqual(order, ['core-utils', 'charts', 'electricity-analysis', 'browser-detection', 'video-player']);
  assert.deepEqual(plain(result), { loaded: order, failed: [] });
  page.close();
});

test('an asynchronous init is awaited before the next module starts', async () => {
  const { page, loader } = await freshLoader();
  const order = [];
  register(
    loader,
    [
      ['slow', [], 'async'],
      ['next', []],
    ],
    order,
  );
  await loader.initAll();
  assert.deepEqual(order, ['slow', 'slow:done', 'next']);
  page.close();
});

const CYCLES = [
  {
    rows: [
      ['a', ['b']],
      ['b', ['a']],
    ],
    message: 'Circular dependency detected: a -> b -> a',
  },
  {
    rows: [
      ['a', ['b']],
      ['b', ['c']],
      ['c', ['a']],
    ],
    message: 'Circular dependency detected: a -> b -> c -> a',
  },
  {
    rows: [
      ['a', []],
      ['b', ['c']],
      ['c', ['c']],
    ],
    message: 'Circular dependency detected: c -> c',
  },
];

for (const cycle of CYCLES) {
  test(`a cycle stops initAll before any module runs: ${cycle.message}`, async () => {
    const { page, loader } = await freshLoader();
    const order = [];
    register(loader, cycle.rows, order);
    await assert.rejects(loader.initAll(), { message: cycle.message });
    assert.deepEqual(order, []);
    page.close();
  });
}

test('a failing module is isolated: recorded as failed, the others still run', async () => {
  const { page, loader } = await freshLoader();
  const order = [];
  register(
    loader,
    [
      ['core', []],
      ['thrower', ['core'], 'throw'],
      ['rejecter', [], 'reject'],
      ['after', ['thrower']],
    ],
    order,
  );
  const result = await loader.initAll();
  assert.deepEqual(plain(result), { loaded: ['core', 'after'], failed: ['thrower', 'rejecter'] });
  assert.deepEqual(order, ['core', 'thrower', 'rejecter', 'after']);
  assert.ok(page.messages('error').some((m) => m.startsWith('❌ Failed to initialize thrower')));
  page.close();
});

test('a missing dependency fails only its dependent, which is neither loaded nor failed', async () => {
  const { page, loader } = await freshLoader();
  const order = [];
  register(
    loader,
    [
      ['needs-ghost', ['ghost']],
      ['fine', []],
    ],
    order,
  );
  const result = await loader.initAll();
  assert.deepEqual(plain(result), { loaded: ['fine'], failed: [] });
  assert.ok(page.messages('error').some((m) => m.startsWith('💥 Error in needs-ghost')));
  await assert.rejects(loader.initModule('ghost'), { message: 'Module ghost not found' });
  page.close();
});

test('a second registration of a name is refused; a module without init counts as loaded', async () => {
  const { page, loader } = await freshLoader();
  const order = [];
  register(loader, [['one', []]], order);
  assert.equal(
    loader.register('one', {
      init() {
        order.push('impostor');
      },
    }),
    false,
  );
  assert.ok(page.messages('warn').includes('⚠️ Module one is already registered'));
  loader.register('bare', {});
  const result = await loader.initAll();
  assert.deepEqual(order, ['one']);
  assert.deepEqual(plain(result.loaded), ['one', 'bare']);
  page.close();
});

test('progress records after every finished module', async () => {
  const { page, loader } = await freshLoader();
  const records = [];
  loader.onProgress((record) => records.push(record));
  register(
    loader,
    [
      ['a', []],
      ['b', ['a'], 'throw'],
      ['c', ['ghost']],
    ],
    [],
  );
  await loader.initAll();
  assert.deepEqual(plain(records), [
    { total: 3, loaded: 1, failed: 0, progress: 33 },
    { total: 3, loaded: 1, failed: 1, progress: 67 },
  ]);
  page.close();
});

test('an empty table reports nothing and loads nothing', async () => {
  const { page, loader } = await freshLoader();
  const records = [];
  loader.onProgress((record) => records.push(record));
  assert.deepEqual(plain(await loader.initAll()), { loaded: [], failed: [] });
  assert.deepEqual(plain(records), []);
  page.close();
});
