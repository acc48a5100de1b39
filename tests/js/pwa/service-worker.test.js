// The service worker (pages/sw.js) run in a scope built here: its precache on
// install, the clean-up on activation, and which requests it answers, from
// where, and what it stores.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { PAGE_SET, readServedFile } = require('../helpers/load-page');

const ORIGIN = 'https://tools.example.com';
const WORKER_URL = ORIGIN + '/pages/sw.js';
const SOURCE = readServedFile('pages/sw.js').toString('utf8');

class MemoryCache {
  constructor(network) {
    this.entries = new Map();
    this.network = network;
  }
  async match(request) {
    const hit = this.entries.get(typeof request === 'string' ? request : request.url);
    return hit ? hit.clone() : undefined;
  }
  async put(request, response) {
    this.entries.set(typeof request === 'string' ? request : request.url, response);
  }
  // All or nothing, as in browsers.
  async addAll(requests) {
    const responses = await Promise.all(requests.map((request) => this.network(request)));
    if (responses.some((response) => !response.ok)) throw new TypeError('addAll: a request failed');
    requests.forEach((request, i) => this.entries.set(request.url, responses[i]));
  }
  async text(url) {
    return this.entries.has(url) ? this.entries.get(url).clone().text() : undefined;
  }
}

class MemoryCacheStorage {
  constructor(network) {
    this.caches = new Map();
    this.network = network;
  }
  async open(name) {
    if (!this.caches.has(name)) this.caches.set(name, new MemoryCache(this.network));
    return this.caches.get(name);
  }
  async keys() {
    return Array.from(this.caches.keys());
  }
  async delete(name) {
    return this.caches.delete(name);
  }
}

// Requests in the worker resolve relative addresses against the worker's own address.
class WorkerRequest extends Request {
  constructor(input, init) {
    super(typeof input === 'string' ? new URL(input, WORKER_URL) : input, init);
  }
}

function startWorker(network) {
  const fetched = [];
  const tracedNetwork = (request) => {
    fetched.push(request);
    return network(request);
  };
  const listeners = {};
  const scope = {
    location: new URL(WORKER_URL),
    caches: new MemoryCacheStorage(tracedNetwork),
    fetch: tracedNetwork,
    Request: WorkerRequest,
    URL,
    Promise,
    console,
    claimed: false,
    skippedWaiting: false,
    clients: {
      claim: async () => {
        scope.claimed = true;
      },
    },
    skipWaiting: async () => {
      scope.skippedWaiting = true;
    },
    addEventListener: (type, listener) => {
      listeners[type] = listener;
    },
  };
  scope.self = scope;
  vm.createContext(scope);
  vm.runInContext(SOURCE, scope, { filename: 'sw.js' });
  return { scope, listeners, fetched };
}

async function dispatchExtendable(listener, fields = {}) {
  const pending = [];
  let answer;
  const event = {
    ...fields,
    waitUntil: (promise) => pending.push(promise),
    respondWith: (promise) => {
      answer = Promise.resolve(promise);
    },
  };
  listener(event);
  let response;
  let failure;
  if (answer) {
    try {
      response = await answer;
    } catch (error) {
      failure = error;
    }
  }
  for (let i = 0; i < pending.length; i++) await pending[i]; // the list may grow meanwhile
  return { handled: answer !== undefined, response, failure };
}

// A request as the browser hands it to the worker: Node's Request cannot carry a destination.
function browserRequest(url, { method = 'GET', destination = '' } = {}) {
  const request = new Request(new URL(url, ORIGIN), { method });
  Object.defineProperty(request, 'destination', { value: destination });
  return request;
}

function server(routes) {
  return async (request) => {
    const route = routes[new URL(request.url).pathname];
    if (route === 'offline') throw new TypeError('Failed to fetch');
    if (route === undefined) return new Response('asset not found', { status: 500 });
    return new Response(route, { status: 200 });
  };
}

const FETCH_CASES = [
  {
    name: 'a page not cached yet: from the network, stored',
    request: ['/pages/search.html', { destination: 'document' }],
    network: 'fresh',
    cached: null,
    expect: { handled: true, body: 'fresh', stored: 'fresh' },
  },
  {
    name: 'a cached script: the cached copy now, the fresh one stored for next time',
    request: ['/assets/js/app-client.js?v=2', { destination: 'script' }],
    network: 'fresh',
    cached: 'old',
    expect: { handled: true, body: 'old', stored: 'fresh' },
  },
  {
    name: 'a cached style sheet while offline: the cached copy',
    request: ['/assets/css/app-client.css', { destination: 'style' }],
    network: 'offline',
    cached: 'old',
    expect: { handled: true, body: 'old', stored: 'old' },
  },
  {
    name: 'nothing cached while offline: fails as the network does',
    request: ['/pages/download.html', { destination: 'document' }],
    network: 'offline',
    cached: null,
    expect: { handled: true, failure: 'Failed to fetch', stored: undefined },
  },
  {
    name: 'an error answer is passed on, not stored',
    request: ['/pages/missing.html', { destination: 'document' }],
    network: undefined,
    cached: null,
    expect: { handled: true, status: 500, stored: undefined },
  },
  {
    name: 'an image is stored',
    request: ['/assets/images/Hero_page.png', { destination: 'image' }],
    network: 'png',
    cached: null,
    expect: { handled: true, body: 'png', stored: 'png' },
  },
  {
    name: 'the manifest is stored (by destination)',
    request: ['/pages/manifest.webmanifest', { destination: 'manifest' }],
    network: '{}',
    cached: null,
    expect: { handled: true, body: '{}', stored: '{}' },
  },
  {
    name: 'the manifest is stored (by its extension)',
    request: ['/pages/manifest.webmanifest', { destination: '' }],
    network: '{}',
    cached: null,
    expect: { handled: true, body: '{}', stored: '{}' },
  },
  {
    name: 'a video passes through, never stored',
    request: ['/assets/videos/Eco_A.mp4', { destination: 'video' }],
    network: 'mp4',
    cached: null,
    expect: { handled: true, body: 'mp4', stored: undefined },
  },
  {
    name: 'a font passes through, never stored',
    request: ['/assets/vendor/fontawesome/webfonts/fa-solid-900.woff2', { destination: 'font' }],
    network: 'woff2',
    cached: null,
    expect: { handled: true, body: 'woff2', stored: undefined },
  },
  {
    name: 'the AI proxy is left to the network',
    request: ['/api/proxy', { destination: '' }],
    network: 'sse',
    cached: null,
    expect: { handled: false, stored: undefined },
  },
  {
    name: 'an account call is left to the network, even with a cached copy',
    request: ['/api/auth/me', { destination: '' }],
    network: 'me',
    cached: 'stale',
    expect: { handled: false, stored: 'stale' },
  },
  {
    name: 'config.js is left to the network',
    request: ['/config.js?v=3', { destination: 'script' }],
    network: 'cfg',
    cached: null,
    expect: { handled: false, stored: undefined },
  },
  {
    name: 'a POST is left to the network',
    request: ['/pages/contact-forms.html', { method: 'POST', destination: '' }],
    network: 'ok',
    cached: null,
    expect: { handled: false, stored: undefined },
  },
  {
    name: 'another origin (a CDN) is left to the network',
    request: ['https://cdn.example.net/lib.js', { destination: 'script' }],
    network: 'lib',
    cached: null,
    expect: { handled: false, stored: undefined },
  },
];

for (const c of FETCH_CASES) {
  test(`fetch policy: ${c.name}`, async () => {
    const [address, init] = c.request;
    const request = browserRequest(address, init);
    const worker = startWorker(server({ [new URL(request.url).pathname]: c.network }));
    const cache = await worker.scope.caches.open('quorvex-pwa-v1');
    if (c.cached !== null) await cache.put(request, new Response(c.cached));

    const result = await dispatchExtendable(worker.listeners.fetch, { request });
    assert.equal(result.handled, c.expect.handled);
    if (c.expect.body !== undefined) assert.equal(await result.response.text(), c.expect.body);
    if (c.expect.status !== undefined) assert.equal(result.response.status, c.expect.status);
    if (c.expect.failure !== undefined) assert.equal(result.failure && result.failure.message, c.expect.failure);
    assert.equal(await cache.text(request.url), c.expect.stored);
    if (!c.expect.handled) assert.deepEqual(worker.fetched, [], 'the worker itself fetches nothing');
  });
}

test('install precaches the app shell with cache mode reload, then activates at once', async () => {
  const worker = startWorker(async () => new Response('ok'));
  await dispatchExtendable(worker.listeners.install);
  const cache = await worker.scope.caches.open('quorvex-pwa-v1');
  const paths = Array.from(cache.entries.keys()).map((url) => new URL(url).pathname);
  assert.equal(paths.length, 17);
  assert.ok(paths.includes('/pages/app.html') && paths.includes('/assets/images/Hero_page.png'));
  assert.ok(worker.fetched.every((request) => request.cache === 'reload'));
  assert.ok(worker.scope.skippedWaiting);

  // Everything outside the tool pages is this layer's own and must exist in the page set.
  for (const pathname of paths) {
    assert.match(pathname, /^\/(pages|assets)\//);
    if (pathname.startsWith('/assets/') || /\/(app|download)\.html$|\.webmanifest$/.test(pathname)) {
      assert.ok(fs.existsSync(path.join(PAGE_SET, pathname)), `${pathname} exists in app-dist`);
    }
  }
});

test('a precache entry that cannot be fetched leaves the cache empty, and the worker still activates', async () => {
  const worker = startWorker(async (request) =>
    new URL(request.url).pathname.endsWith('kavel_power_lab.html')
      ? new Response('', { status: 500 })
      : new Response('ok'),
  );
  await dispatchExtendable(worker.listeners.install);
  const cache = await worker.scope.caches.open('quorvex-pwa-v1');
  assert.equal(cache.entries.size, 0);
  assert.ok(worker.scope.skippedWaiting);
});

test('activate deletes the caches of other versions and takes control of open pages', async () => {
  const worker = startWorker(async () => new Response('ok'));
  await worker.scope.caches.open('quorvex-pwa-v0');
  await worker.scope.caches.open('quorvex-pwa-v1');
  await dispatchExtendable(worker.listeners.activate);
  assert.deepEqual(await worker.scope.caches.keys(), ['quorvex-pwa-v1']);
  assert.ok(worker.scope.claimed);
});
