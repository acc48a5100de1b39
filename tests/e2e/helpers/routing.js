// Points a browser's pages at the test server. app-dist/ was built for one
// production origin, and on a loopback host the pages call the development
// services; the test server listens on a free port instead, so requests for
// those origins are sent on to it (path and query kept), the one thing a build
// for that port would change.
//
//   await startTabsInAppMode(browser);
//   const production = await routeProductionOriginTo(browser, server, "ai_proxy.js");
//   await routeOriginTo(browser, DEVELOPMENT_ACCOUNT_ORIGIN, server);
//
// or, before the browser starts, at the network level (the HTTP cache stays on):
//   const browser = await launchBrowser({
//     args: [originsResolvedTo(server, [builtProductionOrigin("ai_proxy.js"), DEVELOPMENT_ACCOUNT_ORIGIN])],
//   });
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..', '..');
const DEVELOPMENT_ACCOUNT_ORIGIN = 'http://127.0.0.1:5001';

// The production origin the built script app-dist/assets/js/<script> carries inline.
function builtProductionOrigin(script) {
  const file = path.join('app-dist', 'assets', 'js', script);
  const found = /(?:var|const) PRODUCTION_ORIGIN = (['"])([^'"]+)\1/.exec(
    fs.readFileSync(path.join(ROOT, file), 'utf8'),
  );
  if (!found) throw new Error(`${file} carries no production origin: run scripts/build-app-dist`);
  return found[2];
}

async function routeOriginTo(browser, origin, server) {
  await browser.route(
    (url) => url.origin === origin,
    (route) => route.continue({ url: server.origin + route.request().url().slice(origin.length) }),
  );
}

// A Chromium switch that connects every request for one of `origins` to the
// test server instead, below the page: the request keeps its address (its Host
// header too), and nothing is intercepted. Any Playwright route turns the
// browser's HTTP cache off for the whole context, so each page load fetched
// every script and style again; with this switch alone the cache stays on.
function originsResolvedTo(server, origins) {
  const target = new URL(server.origin).host;
  const rules = origins.map((origin) => `MAP ${new URL(origin).host} ${target}`);
  return `--host-resolver-rules=${rules.join(', ')}`;
}

// Routes the production origin that `script` was built with; resolves with that origin.
async function routeProductionOriginTo(browser, server, script) {
  const production = builtProductionOrigin(script);
  await routeOriginTo(browser, production, server);
  return production;
}

// Every tab opened from now on is a session that came through the launcher.
async function startTabsInAppMode(browser) {
  await browser.addInitScript(() => sessionStorage.setItem('kavel_app_tool', '1'));
}

module.exports = {
  builtProductionOrigin,
  originsResolvedTo,
  routeOriginTo,
  routeProductionOriginTo,
  startTabsInAppMode,
  DEVELOPMENT_ACCOUNT_ORIGIN,
};
