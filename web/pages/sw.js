// Service worker of the installable app (scope: the "/pages/" folder). It keeps
// the app shell available on a weak or missing network: cache first, with a
// fresh copy fetched in the background for the next load. Service calls
// ("/api/") and the page configuration ("config.js") always go to the network.
"use strict";

var CACHE_NAME = "quorvex-pwa-v1";

// Addresses relative to this file.
var PRECACHE = [
  "./app.html",
  "./download.html",
  "./manifest.webmanifest",
  "./search.html",
  "./electricity-analysis.html",
  "./kavel_power_lab.html",
  "./real_time_electricity_scada/real_time_electricity_SCADA.html",
  "../assets/css/base-reset.css",
  "../assets/css/app-client.css",
  "../assets/css/app-launcher.css",
  "../assets/js/app-client.js",
  "../assets/js/app-runtime.js",
  "../assets/images/dexbot_icon.png",
  "../assets/images/Hero_page.png",
  "../assets/images/pwa/icon-192.png",
  "../assets/images/pwa/icon-512.png",
  "../assets/images/pwa/icon-180.png"
];

var CACHED_DESTINATIONS = ["document", "script", "style", "image", "manifest"];

self.addEventListener("install", function (/** @type {ExtendableEvent} */ event) {
  event.waitUntil(
    caches.open(CACHE_NAME)
      .then(function (cache) {
        return cache.addAll(PRECACHE.map(function (address) {
          return new Request(address, { cache: "reload" });
        }));
      })
      // A missing entry fails the whole precache; the cache then fills on later visits.
      .catch(function () {})
      .then(function () { return self.skipWaiting(); })
  );
});

self.addEventListener("activate", function (/** @type {ExtendableEvent} */ event) {
  event.waitUntil(
    caches.keys()
      .then(function (names) {
        return Promise.all(names.filter(function (name) { return name !== CACHE_NAME; })
          .map(function (name) { return caches.delete(name); }));
      })
      .then(function () { return self.clients.claim(); })
  );
});

function isHandled(request) {
  if (request.method !== "GET") return false;
  var url = new URL(request.url);
  if (url.origin !== self.location.origin) return false;
  return url.pathname.indexOf("/api/") === -1 && !/config\.js$/.test(url.pathname);
}

function isCacheable(request, response) {
  if (!response || !response.ok) return false;
  return CACHED_DESTINATIONS.indexOf(request.destination) !== -1 ||
    /\.webmanifest$/.test(new URL(request.url).pathname);
}

function cacheFirst(event) {
  var request = event.request;
  return caches.open(CACHE_NAME).then(function (cache) {
    return cache.match(request).then(function (cached) {
      var fromNetwork = fetch(request).then(function (response) {
        if (isCacheable(request, response)) {
          var copy = response.clone();
          event.waitUntil(cache.put(request, copy).catch(function () {}));
        }
        return response;
      });

      if (cached) {
        // Serve the cached copy now; the fresh one replaces it for the next load.
        event.waitUntil(fromNetwork.catch(function () {}));
        return cached;
      }
      return fromNetwork;
    });
  });
}

self.addEventListener("fetch", function (/** @type {FetchEvent} */ event) {
  if (!isHandled(event.request)) return;
  event.respondWith(cacheFirst(event));
});
