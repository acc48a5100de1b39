// Page module framework, part 4: the module table of the diagnosis and home
// pages and their start-up. Loaded (deferred) after the feature scripts; on
// DOMContentLoaded it registers the table with KavelModuleLoader, initialises
// every module with a progress bar at the top of the window, and dispatches
// "kavel-app-ready". A start-up that cannot run shows an overlay with a retry.
(function () {
  "use strict";

  var SLOW_START_MS = 10000;
  var SLIDER_THUMB_PX = 40;
  var SLIDER_ICON_POLL_MS = 100;
  var SLIDER_ICON_MAX_POLLS = 50; // pages without sliders (home) stop looking after 5 s
  var SLIDER_ICONS = {
    "temp-slider": "⚡",
    "ammonia-slider": "〰️",
    "salinity-slider": "📊",
    "alkalinity-slider": "📈",
    "oxygen-slider": "⚖️",
    "ph-slider": "🌡️"
  };

  function log() { return window.logger || console; }

  function setStyles(element, styles) {
    Object.keys(styles).forEach(function (name) { element.style.setProperty(name, styles[name]); });
  }

  function registry() {
    return window.KavelApp && window.KavelApp.registry;
  }

  // Through the registry when there is one (run at most once), else the global itself.
  function runRegistryFunction(name) {
    var central = registry();
    if (central) return central.execute(name);
    if (typeof window[name] === "function") return /** @type {Function} */ (window[name])();
    return undefined;
  }

  function isRegistered(name) {
    var central = registry();
    if (central) return central.functions.has(name);
    return typeof window[name] === "function";
  }

  function documentLoaded() {
    if (document.readyState !== "loading") return Promise.resolve();
    return new Promise(function (resolve) {
      document.addEventListener("DOMContentLoaded", resolve, { once: true });
    });
  }

  // ---- slider icons (diagnosis page) ----------------------------------------

  function positionSliderIcon(slider) {
    var icon = document.getElementById(slider.id + "-icon");
    if (!icon) return;
    var min = parseFloat(slider.min) || 0;
    var max = parseFloat(slider.max);
    if (isNaN(max)) max = 100;
    var value = parseFloat(slider.value);
    var percent = max === min ? 0 : ((value - min) / (max - min)) * 100;
    var left = (percent / 100) * (slider.offsetWidth - SLIDER_THUMB_PX) + SLIDER_THUMB_PX / 2;
    icon.style.left = left + "px";
  }

  function updateSliderIconPosition(sliderId) {
    var slider = document.getElementById(sliderId);
    if (slider) positionSliderIcon(slider);
  }

  function addSliderIcon(slider) {
    if (!slider.id || document.getElementById(slider.id + "-icon")) return;
    var icon = document.createElement("span");
    icon.className = "slider-icon";
    icon.id = slider.id + "-icon";
    icon.setAttribute("data-slider-id", slider.id);
    icon.textContent = SLIDER_ICONS[slider.id] || "●";
    slider.parentNode.appendChild(icon);

    var framePending = false;
    slider.addEventListener("input", function () {
      if (framePending) return;
      framePending = true;
      window.requestAnimationFrame(function () {
        framePending = false;
        positionSliderIcon(slider);
      });
    });
    slider.addEventListener("change", function () { positionSliderIcon(slider); });
    positionSliderIcon(slider);
  }

  var resizeTimer = null;
  function watchResize() {
    window.addEventListener("resize", function () {
      clearTimeout(resizeTimer);
      resizeTimer = setTimeout(function () {
        document.querySelectorAll(".slider-container .slider").forEach(positionSliderIcon);
      }, 100);
    });
  }

  // Start-up does not wait for the sliders: the icons appear once they exist.
  function createSliderIcons() {
    if (window.KavelApp) window.KavelApp.updateSliderIconPosition = updateSliderIconPosition;
    var polls = 0;
    function attempt() {
      var sliders = document.querySelectorAll(".slider-container .slider");
      if (sliders.length > 0) {
        sliders.forEach(addSliderIcon);
        watchResize();
      } else if (++polls < SLIDER_ICON_MAX_POLLS) {
        setTimeout(attempt, SLIDER_ICON_POLL_MS);
      }
    }
    setTimeout(attempt, 50);
  }

  // ---- module table -----------------------------------------------------------

  function noop() {}

  var MODULES = [
    ["core-utils", [], noop],
    ["browser-detection", ["core-utils"], noop],
    ["scroll-fix", ["core-utils"], function () {
      if (typeof window.fixMultipleScrollbars === "function") window.fixMultipleScrollbars();
    }],
    ["video-player", ["browser-detection"], function () { return runRegistryFunction("initVideoPlayer"); }],
    ["mobile-menu", ["core-utils"], function () { return runRegistryFunction("initMobileMenu"); }],
    ["animal-selection", ["core-utils"], function () { return runRegistryFunction("initAnimalSelection"); }],
    ["charts", ["core-utils"], function () { return runRegistryFunction("initCharts"); }],
    ["electricity-analysis", ["core-utils", "charts"], function () {
      return documentLoaded().then(function () {
        if (isRegistered("initWaterAnalysis")) runRegistryFunction("initWaterAnalysis");
        if (isRegistered("initWaterAnalysisAnimation")) runRegistryFunction("initWaterAnalysisAnimation");
      });
    }],
    ["marine-icons", ["core-utils"], createSliderIcons],
    ["wechat-compat", ["browser-detection"], function () { return runRegistryFunction("initWeChatVideo"); }]
  ];

  function registerModuleTable(loader) {
    MODULES.forEach(function (entry) {
      var init = /** @type {() => unknown} */ (entry[2]);
      loader.register(entry[0], {
        deps: entry[1],
        init: function () { return Promise.resolve().then(init); }
      });
    });
  }

  // ---- progress bar -----------------------------------------------------------

  function installProgressBar(loader) {
    if (document.getElementById("module-loading-progress") || !document.body) return;
    var track = document.createElement("div");
    track.id = "module-loading-progress";
    setStyles(track, {
      position: "fixed", top: "0", left: "0", width: "100%", height: "3px",
      background: "#f0f0f0", "z-index": "9999", display: "none"
    });
    var bar = document.createElement("div");
    setStyles(bar, {
      height: "100%", width: "0", background: "linear-gradient(90deg,#4ecdc4,#007bff)",
      transition: "width 0.3s ease"
    });
    track.appendChild(bar);
    document.body.appendChild(track);

    var hideTimer = null;
    loader.onProgress(function (record) {
      bar.style.width = record.progress + "%";
      clearTimeout(hideTimer);
      if (record.progress < 100) {
        track.style.display = "block";
      } else {
        hideTimer = setTimeout(function () { track.style.display = "none"; }, 500);
      }
    });
  }

  // ---- error overlay ------------------------------------------------------------

  function showErrorOverlay(error) {
    var previous = document.getElementById("error-overlay");
    if (previous) previous.remove();
    if (!document.body) return;

    var overlay = document.createElement("div");
    overlay.id = "error-overlay";
    setStyles(overlay, {
      position: "fixed", inset: "0", background: "rgba(0,0,0,0.8)", "z-index": "10000",
      display: "flex", "flex-direction": "column", "align-items": "center",
      "justify-content": "center", gap: "12px", color: "#ffffff", "text-align": "center",
      padding: "24px"
    });

    var heading = document.createElement("h2");
    heading.textContent = "应用初始化失败";
    setStyles(heading, { color: "#ff6b6b", margin: "0" });

    var message = document.createElement("p");
    message.textContent = (error && error.message) || "未知错误";
    setStyles(message, { margin: "0" });

    var hint = document.createElement("p");
    hint.textContent = "请检查控制台获取详细信息";
    setStyles(hint, { margin: "0", opacity: "0.8" });

    var retry = document.createElement("button");
    retry.id = "retry-init";
    retry.type = "button";
    retry.textContent = "重试";
    setStyles(retry, {
      background: "#007bff", color: "#ffffff", border: "none", "border-radius": "6px",
      padding: "10px 24px", "font-size": "15px", cursor: "pointer"
    });
    retry.addEventListener("click", function () {
      overlay.remove();
      start();
    });

    overlay.appendChild(heading);
    overlay.appendChild(message);
    overlay.appendChild(hint);
    overlay.appendChild(retry);
    document.body.appendChild(overlay);
  }

  // ---- start-up ---------------------------------------------------------------------

  function waitUntilInteractive() {
    if (document.readyState !== "loading") return Promise.resolve();
    return new Promise(function (resolve) {
      var timer = setTimeout(resolve, 300);
      document.addEventListener("readystatechange", function onChange() {
        if (document.readyState === "loading") return;
        document.removeEventListener("readystatechange", onChange);
        clearTimeout(timer);
        resolve();
      });
    });
  }

  function initialiseModules() {
    var loader = window.KavelModuleLoader;
    if (!loader) {
      log().error("❌ Module loader not found!");
      return Promise.reject(new Error("Module loader not found"));
    }
    installProgressBar(loader);
    return waitUntilInteractive().then(function () {
      registerModuleTable(loader);
      return loader.initAll();
    });
  }

  function start() {
    var slowTimer = setTimeout(function () {
      log().warn("⚠️ Application initialization is taking longer than expected");
    }, SLOW_START_MS);

    return initialiseModules().then(function (result) {
      clearTimeout(slowTimer);
      window.dispatchEvent(new CustomEvent("kavel-app-ready", { detail: result }));
      return result;
    }, function (error) {
      clearTimeout(slowTimer);
      log().error("应用初始化失败:", error);
      showErrorOverlay(error);
    });
  }

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", start);
  } else {
    start();
  }
})();
