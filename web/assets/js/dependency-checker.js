// Page module framework, part 5 (home pages, development aid): a consistency
// report printed to the console one second after DOMContentLoaded: start
// functions that bypass the registry, stray "init*" globals, registered
// functions that never ran, and modules that failed.
(function () {
  "use strict";

  var KNOWN_INIT_FUNCTIONS = [
    "initAnimalSelection", "initCharts", "initVideoPlayer",
    "initMobileMenu", "initPatentCardFlip", "initWaterAnalysisAnimation"
  ];
  var EXPECTED_GLOBALS = [
    "KavelApp", "logger", "EventBinder", "KavelModuleLoader", "initWeChatVideo",
    "fixMultipleScrollbars", "getAnimalName", "getLatinName", "validateNumber",
    "isWeChatBrowser", "isMobile", "isProduction"
  ].concat(KNOWN_INIT_FUNCTIONS);
  // initWeChatVideo runs only inside the WeChat browser.
  var MAY_STAY_UNRUN = ["initWeChatVideo"];

  function findIssues() {
    var issues = [];
    function add(level, message) { issues.push({ level: level, message: message }); }
    var app = window.KavelApp || {};
    var registry = app.registry;

    KNOWN_INIT_FUNCTIONS.forEach(function (name) {
      if (typeof window[name] === "function" && !(registry && registry.functions.has(name))) {
        add("warning", "函数 " + name + " 已定义但未注册到中央注册表");
      }
    });

    Object.keys(window).forEach(function (name) {
      if (name.indexOf("init") === 0 && EXPECTED_GLOBALS.indexOf(name) === -1) {
        add("warning", "疑似全局污染: " + name);
      }
    });

    if (!registry) {
      add("error", "中央注册表未初始化");
    } else {
      registry.getRegistered().forEach(function (name) {
        if (!registry.isInitialized(name) && MAY_STAY_UNRUN.indexOf(name) === -1) {
          add("info", "函数 " + name + " 已注册但未初始化");
        }
      });
    }

    var loader = window.KavelModuleLoader;
    if (!loader) {
      add("error", "模块加载器未初始化");
    } else if (loader.failed && loader.failed.size > 0) {
      add("error", "以下模块初始化失败: " + Array.from(loader.failed).join(", "));
    }
    return issues;
  }

  function printGroup(title, issues, level, print) {
    var matching = issues.filter(function (issue) { return issue.level === level; });
    if (matching.length === 0) return;
    console.group(title);
    matching.forEach(function (issue) { print(issue.message); });
    console.groupEnd();
  }

  function run() {
    var issues = findIssues();
    var report = {
      total: issues.length,
      errors: issues.filter(function (issue) { return issue.level === "error"; }).length,
      warnings: issues.filter(function (issue) { return issue.level === "warning"; }).length,
      infos: issues.filter(function (issue) { return issue.level === "info"; }).length,
      issues: issues
    };
    if (issues.length === 0) {
      console.log("✅ 依赖关系检查通过");
      return report;
    }
    console.group("📋 依赖关系检查报告");
    printGroup("🔴 错误", issues, "error", function (message) { console.error(message); });
    printGroup("🟡 警告", issues, "warning", function (message) { console.warn(message); });
    printGroup("ℹ️ 信息", issues, "info", function (message) { console.info(message); });
    console.groupEnd();
    return report;
  }

  var app = window.KavelApp || (window.KavelApp = {});
  app.dependencyChecker = { run: run };

  function scheduleReport() { setTimeout(run, 1000); }
  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", scheduleReport);
  } else {
    scheduleReport();
  }
})();
