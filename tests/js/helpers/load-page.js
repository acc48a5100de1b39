// Loads real page scripts into a jsdom window the way a page would: the page's
// markup (the real page from app-dist/, or markup given by the test), its
// scripts fetched from app-dist/ in document order (classic, inline, deferred),
// DOMContentLoaded and load. The page can sit at any address: the desktop
// shell's origin, a development or public host, or a file below app-dist/.
//
//   const page = await loadPage({ url: "quorvex://localhost/pages/app.html" });   // the real launcher
//   const page = await loadPage({
//     url: "http://localhost:8001/pages/search.html?from=home",
//     body: '<nav class="navbar">...</nav>',
//     scripts: ["assets/js/app-runtime.js", "assets/js/app-client.js"],
//     sessionStorage: { kavel_app_tool: "1" },
//     globals: { __QUORVEX__: {} },
//     fetch: async (url, init) => new Response("{}"),
//   });
//   page.window, page.document, page.sessionStorage, page.navigations, page.errors
//
// Options:
//   url             page address (required)
//   html            the whole document; default: the page file at url's path in app-dist/
//   head, body      markup of a generated document (used when html is absent)
//   scripts         page-set paths ("assets/js/x.js") at the end of the generated head,
//                   written relative to the page as pages write them ("../assets/js/x.js")
//   deferScripts    true: those scripts carry the defer attribute
//   lang            lang attribute of the generated document (default "zh-CN")
//   bodyClass       class of the generated body
//   sessionStorage, localStorage
//                   initial entries (plain object), or a MemoryStorage to share between
//                   loads (one tab: session storage survives a navigation)
//   globals         properties set on window before any script runs
//   fetch           installed as window.fetch (jsdom has none of its own)
//   userAgent       navigator.userAgent
//   matchMedia      { "(display-mode: standalone)": true, ... }; other queries do not match
//   navigator       extra navigator properties ({ standalone: true, serviceWorker: {...} })
//   manualTimers    true: setTimeout/clearTimeout only queue; the test runs them with
//                   page.timers.runPending() (no waiting on the clock)
//   styleSheets     true: the page's style sheets are parsed as served. By default each
//                   is looked up and checked as any asset, then answered empty: the page
//                   tests check what the scripts do, and parsing the sheets again in every
//                   window was most of a page load's time (inline <style> still applies)
//   beforeParse(window)  further set-up before any script runs
//
// The page gets:
//   navigations     location.assign/replace/href as { url, replace } (no other document
//                   is loaded; fragment changes still work)
//   errors          script errors and jsdom's own complaints
//   console         every console call as { level, args }; messages(level) as text
//   missingAssets   page-set paths the page asked for that do not exist (answered 500)
//   skippedRequests addresses of other origins (answered 404: nothing leaves the process)
//   waitFor(check)  polls until check() is truthy
//
// The page set is read from app-dist/ (as served); a file whose source in web/
// (or a part it includes from page-parts/) changed since the last
// scripts/build-app-dist makes loadPage fail with that advice.
// readServedFile(path) reads any other file of the page set the same way.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { JSDOM, VirtualConsole, requestInterceptor } = require('jsdom');
const idlUtils = require('jsdom/lib/generated/idl/utils.js');
const { assembleText } = require('../../../scripts/assemble-pages.js');
// jsdom's own URL records are serialised with its own copy of whatwg-url.
const whatwgURL = require(require.resolve('whatwg-url', { paths: [path.dirname(require.resolve('jsdom'))] }));

const ROOT = path.resolve(__dirname, '..', '..', '..');
const PAGE_SET = path.join(ROOT, 'app-dist');
const SOURCES = path.join(ROOT, 'web');

// A Storage with the Web Storage interface, kept in memory.
class MemoryStorage {
  constructor(entries = {}) {
    this._map = new Map(Object.entries(entries).map(([k, v]) => [k, String(v)]));
  }
  get length() {
    return this._map.size;
  }
  key(index) {
    return Array.from(this._map.keys())[index] ?? null;
  }
  getItem(key) {
    return this._map.has(String(key)) ? this._map.get(String(key)) : null;
  }
  setItem(key, value) {
    this._map.set(String(key), String(value));
  }
  removeItem(key) {
    this._map.delete(String(key));
  }
  clear() {
    this._map.clear();
  }
  toJSON() {
    return Object.fromEntries(this._map);
  }
}

// setTimeout that only queues; the test decides when the queued callbacks run.
class ManualTimers {
  constructor() {
    this.queue = [];
    this.nextId = 1;
    this.setTimeout = (callback, delay = 0, ...args) => {
      const id = this.nextId++;
      this.queue.push({ id, callback, delay: Number(delay) || 0, args });
      return id;
    };
    this.clearTimeout = (id) => {
      this.queue = this.queue.filter((timer) => timer.id !== id);
    };
  }

  // Delays of the callbacks waiting now.
  delays() {
    return this.queue.map((timer) => timer.delay);
  }

  // Runs the callbacks waiting now, shortest delay first (not the ones they queue).
  runPending() {
    const due = this.queue.sort((a, b) => a.delay - b.delay);
    this.queue = [];
    for (const timer of due) timer.callback(...timer.args);
    return due.length;
  }
}

function asStorage(value) {
  return value instanceof MemoryStorage ? value : new MemoryStorage(value || {});
}

// The asset store's lookup: the key, then ".html", then "/index.html".
function pageSetFile(urlPath) {
  let relative = decodeURIComponent(urlPath).replace(/\/$/, '').replace(/^\//, '');
  if (relative === '') relative = 'index.html';
  for (const candidate of [relative, relative + '.html', relative + '/index.html']) {
    const file = path.join(PAGE_SET, candidate);
    if (!file.startsWith(PAGE_SET + path.sep)) return null;
    if (fs.existsSync(file) && fs.statSync(file).isFile()) return { file, relative: candidate };
  }
  return null;
}

// The source as the build assembles it: pages, scripts and style sheets get
// their parts put in, every other file is copied as it is.
function assembledSource(source, relative) {
  const bytes = fs.readFileSync(source);
  if (!/\.(html|js|css)$/.test(relative)) return bytes;
  return Buffer.from(assembleText(bytes.toString('utf8'), relative));
}

// Tests read app-dist/; a source edited since the last build would be tested stale.
function assertFresh(relative, file) {
  const source = path.join(SOURCES, relative);
  const template = source + '.in';
  if (fs.existsSync(source)) {
    if (!assembledSource(source, relative).equals(fs.readFileSync(file))) {
      throw new Error(`app-dist/${relative} differs from web/${relative}: run scripts/build-app-dist`);
    }
  } else if (fs.existsSync(template)) {
    // A template is filled in with the build's origin: its time stamp, and
    // those of the parts it includes, tell whether the build saw them.
    const parts = new Set();
    assembleText(fs.readFileSync(template, 'utf8'), relative + '.in', { used: parts });
    const built = fs.statSync(file).mtimeMs;
    for (const source of [template, ...[...parts].map((part) => path.join(ROOT, part))]) {
      if (fs.statSync(source).mtimeMs > built) {
        throw new Error(
          `app-dist/${relative} is older than ${path.relative(ROOT, source)}: run scripts/build-app-dist`,
        );
      }
    }
  } else if (relative.endsWith('.js') && fs.existsSync(path.join(source.slice(0, -3), 'parts.list'))) {
    if (!isAssembledFrom(source.slice(0, -3), fs.readFileSync(file, 'utf8'))) {
      throw new Error(
        `app-dist/${relative} differs from its parts in web/${relative.slice(0, -3)}/: run scripts/build-app-dist`,
      );
    }
  }
}

// Whether `built` is what scripts/build-app-dist makes of the parts in `folder`
// (ai_proxy/ for ai_proxy.js): the listed parts, each with the page parts it
// includes put in, joined by a line end, with the production origin the build
// was given filled in.
function isAssembledFrom(folder, built) {
  const parts = fs
    .readFileSync(path.join(folder, 'parts.list'), 'utf8')
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '' && !line.startsWith('#'));
  const pieces = parts
    .map((part) => assembleText(fs.readFileSync(path.join(folder, part), 'utf8'), path.join(folder, part)))
    .join('\n')
    .split('@QUORVEX_PRODUCTION_ORIGIN@');
  const origin = /^[^'"\s]*/.exec(built.slice(pieces[0].length))[0];
  return pieces.join(origin) === built;
}

// The page set does not change while a test file runs, so each file is looked
// up, checked and read once per process, however many windows ask for it.
const servedFiles = new Map();

function readPageSetFile(setPath) {
  if (!servedFiles.has(setPath)) servedFiles.set(setPath, lookUpPageSetFile(setPath));
  return servedFiles.get(setPath);
}

function lookUpPageSetFile(setPath) {
  if (!fs.existsSync(PAGE_SET)) {
    throw new Error('app-dist/ is missing: run scripts/build-app-dist (the tests read the page set as served)');
  }
  const found = pageSetFile(setPath);
  if (!found) return null;
  assertFresh(found.relative, found.file);
  return fs.readFileSync(found.file);
}

// The path below the page-set root: the URL path, or for a file: address the
// part below app-dist/ (a page "opened from disk").
function pageSetPath(url) {
  const parsed = new URL(url);
  if (parsed.protocol !== 'file:') return parsed.pathname;
  const filePath = decodeURIComponent(parsed.pathname);
  if (!filePath.startsWith(PAGE_SET + '/')) throw new Error(`load-page: ${url} is not below ${PAGE_SET}`);
  return encodeURI(filePath.slice(PAGE_SET.length));
}

function readPageFile(url) {
  const body = readPageSetFile(pageSetPath(url));
  if (!body) throw new Error(`loadPage: no page at ${pageSetPath(url)} in app-dist/`);
  return body.toString('utf8');
}

function sameSite(a, b) {
  return a.protocol === b.protocol && a.host === b.host;
}

const CONTENT_TYPES = { '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json' };

// Answers the page's own scripts and style sheets from app-dist/; nothing leaves
// the process (a CDN address gets a 404, as on a closed network).
function pageSetInterceptor(pageURL, record, { styleSheets }) {
  const page = new URL(pageURL);
  return requestInterceptor((request) => {
    const url = new URL(request.url);
    if (!sameSite(url, page)) {
      record.skipped.push(request.url);
      return new Response('', { status: 404 });
    }
    try {
      const setPath = pageSetPath(url.href);
      const body = readPageSetFile(setPath);
      if (!body) {
        // The asset store's answer for a missing key.
        record.missing.push(setPath);
        return new Response('asset not found: ' + setPath.replace(/^\//, ''), { status: 500 });
      }
      const type = CONTENT_TYPES[path.extname(url.pathname)] || 'text/html';
      const served = type === 'text/css' && !styleSheets ? '' : body;
      return new Response(served, { status: 200, headers: { 'Content-Type': type } });
    } catch (error) {
      record.loadErrors.push(error);
      return new Response(String(error.message), { status: 500 });
    }
  });
}

// Script addresses relative to the page, as the pages write them ("../assets/js/x.js").
function generatedDocument({
  url,
  head = '',
  body = '',
  scripts = [],
  deferScripts = false,
  lang = 'zh-CN',
  bodyClass,
}) {
  const pagePath = decodeURI(pageSetPath(url));
  const pageFolder = pagePath.endsWith('/') ? pagePath : path.posix.dirname(pagePath);
  const tags = scripts
    .map((src) => path.posix.relative(pageFolder, '/' + src.replace(/^\//, '')))
    .map((src) => `<script src="${encodeURI(src)}"${deferScripts ? ' defer' : ''}></script>`)
    .join('\n');
  const classAttr = bodyClass ? ` class="${bodyClass}"` : '';
  return (
    `<!DOCTYPE html><html lang="${lang}"><head><meta charset="UTF-8">${head}\n${tags}</head>` +
    `<body${classAttr}>${body}</body></html>`
  );
}

function matchMediaFor(answers) {
  return (query) => ({
    media: query,
    matches: Boolean(answers[query]),
    onchange: null,
    addListener() {},
    removeListener() {},
    addEventListener() {},
    removeEventListener() {},
    dispatchEvent() {
      return false;
    },
  });
}

function recordNavigations(window, navigations) {
  const location = idlUtils.implForWrapper(window.location);
  if (!location || typeof location._locationObjectNavigate !== 'function') {
    throw new Error('load-page: this jsdom version has no navigation hook; update tests/js/helpers/load-page.js');
  }
  const navigate = location._locationObjectNavigate.bind(location);
  location._locationObjectNavigate = (url, { replacement = false } = {}) => {
    const target = whatwgURL.serializeURL(url);
    const current = new URL(window.location.href);
    const next = new URL(target);
    if (current.href.split('#')[0] === next.href.split('#')[0] && next.hash) {
      navigate(url, { replacement });
      return;
    }
    navigations.push({ url: target, replace: replacement });
  };
}

async function loadPage(options) {
  const { url } = options;
  if (!url) throw new Error('loadPage: url is required');
  const record = { skipped: [], missing: [], loadErrors: [] };
  const errors = [];
  const consoleEntries = [];
  const navigations = [];
  const sessionStorage = asStorage(options.sessionStorage);
  const localStorage = asStorage(options.localStorage);
  const timers = options.manualTimers ? new ManualTimers() : null;

  const virtualConsole = new VirtualConsole();
  for (const level of ['log', 'info', 'warn', 'error', 'debug', 'group', 'groupEnd']) {
    virtualConsole.on(level, (...args) => consoleEntries.push({ level, args }));
  }
  virtualConsole.on('jsdomError', (error) => errors.push(error));

  const wantsGenerated = options.head !== undefined || options.body !== undefined || options.scripts !== undefined;
  const html = options.html ?? (wantsGenerated ? generatedDocument(options) : readPageFile(url));

  let markLoaded;
  const loaded = new Promise((resolve) => {
    markLoaded = resolve;
  });

  const dom = new JSDOM(html, {
    url,
    runScripts: 'dangerously',
    resources: {
      interceptors: [pageSetInterceptor(url, record, { styleSheets: Boolean(options.styleSheets) })],
      ...(options.userAgent ? { userAgent: options.userAgent } : {}),
    },
    pretendToBeVisual: true,
    virtualConsole,
    beforeParse(window) {
      Object.defineProperty(window, 'sessionStorage', { configurable: true, get: () => sessionStorage });
      Object.defineProperty(window, 'localStorage', { configurable: true, get: () => localStorage });
      window.matchMedia = matchMediaFor(options.matchMedia || {});
      if (timers) {
        window.setTimeout = timers.setTimeout;
        window.clearTimeout = timers.clearTimeout;
      }
      if (options.fetch) window.fetch = options.fetch;
      for (const [name, value] of Object.entries(options.navigator || {})) {
        Object.defineProperty(window.navigator, name, { configurable: true, value });
      }
      Object.assign(window, options.globals || {});
      recordNavigations(window, navigations);
      window.addEventListener('load', () => markLoaded());
      if (options.beforeParse) options.beforeParse(window);
    },
  });

  await loaded;
  if (record.loadErrors.length > 0) {
    dom.window.close();
    throw record.loadErrors[0];
  }
  if (wantsGenerated && record.missing.length > 0) {
    dom.window.close();
    throw new Error(`load-page: the page set has no ${record.missing.join(', ')}`);
  }

  const { window } = dom;
  return {
    dom,
    window,
    document: window.document,
    sessionStorage,
    localStorage,
    navigations,
    errors,
    timers,
    console: consoleEntries,
    skippedRequests: record.skipped, // other origins, answered 404
    missingAssets: record.missing, // page-set paths that do not exist, answered 500
    // Messages printed at one level, as text.
    messages(level) {
      return consoleEntries.filter((e) => e.level === level).map((e) => e.args.map(String).join(' '));
    },
    // Polls until check() returns a truthy value (page timers run meanwhile).
    async waitFor(check, { timeout = 5000, interval = 10 } = {}) {
      const deadline = Date.now() + timeout;
      for (;;) {
        const value = check();
        if (value) return value;
        if (Date.now() > deadline) throw new Error('waitFor: condition not met within ' + timeout + ' ms');
        await new Promise((resolve) => setTimeout(resolve, interval));
      }
    },
    close() {
      window.close();
    },
  };
}

// Values made inside the page belong to its own realm (its Array, its Object);
// this copies them into plain test-side values for deepEqual.
function plain(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

// A file of the page set as served ("pages/sw.js"), checked against its source like the pages' scripts.
function readServedFile(relativePath) {
  const body = readPageSetFile('/' + relativePath.replace(/^\//, ''));
  if (!body) throw new Error(`app-dist/${relativePath} does not exist`);
  return body;
}

module.exports = { loadPage, plain, readServedFile, MemoryStorage, PAGE_SET, ROOT };
