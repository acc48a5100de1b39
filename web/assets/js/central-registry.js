// Page module framework, part 3: the central registry. Feature scripts register
// their start functions by name; each runs at most once, however many paths
// lead to it. Load it after utils.js and before the feature scripts.
(function () {
  "use strict";

  var KNOWN_INIT_FUNCTIONS = [
    "initAnimalSelection", "initCharts", "initVideoPlayer",
    "initMobileMenu", "initPatentCardFlip", "initWaterAnalysisAnimation"
  ];

  var app = window.KavelApp;
  if (!app) {
    console.warn("KavelApp 命名空间不存在，中央注册表未加载（请先加载 utils.js）");
    return;
  }
  if (app.registry) return;

  function out(level, message, detail) {
    var sink = window.logger || console;
    if (detail === undefined) sink[level](message);
    else sink[level](message, detail);
  }

  var functions = new Map();
  var initialized = new Set();

  var registry = {
    functions: functions,
    initialized: initialized,

    register: function (name, fn) {
      if (functions.has(name)) out("warn", "函数 " + name + " 已注册，将被覆盖");
      functions.set(name, fn);
      out("debug", "注册函数: " + name);
    },

    // An exception leaves the name not run, so a later call tries again.
    execute: function (name, args) {
      if (initialized.has(name)) {
        out("debug", "函数 " + name + " 已执行，跳过");
        return undefined;
      }
      if (!functions.has(name)) {
        out("warn", "函数 " + name + " 未注册");
        return undefined;
      }
      var fn = functions.get(name);
      if (typeof fn !== "function") {
        out("error", "函数 " + name + " 不是有效的函数");
        return undefined;
      }
      try {
        var result = fn.apply(window, args || []);
        initialized.add(name);
        return result;
      } catch (error) {
        out("error", "执行函数 " + name + " 失败:", error);
        throw error;
      }
    },

    isInitialized: function (name) { return initialized.has(name); },
    reset: function (name) { initialized.delete(name); },
    resetAll: function () { initialized.clear(); },
    getInitialized: function () { return Array.from(initialized); },
    getRegistered: function () { return Array.from(functions.keys()); }
  };

  app.registry = registry;

  // Scripts that ran before the registry existed defined their start functions as globals.
  KNOWN_INIT_FUNCTIONS.forEach(function (name) {
    if (typeof window[name] === "function" && !functions.has(name)) registry.register(name, window[name]);
  });
})();
