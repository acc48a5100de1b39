// Page module framework, part 1: the KavelApp namespace and the shared
// utilities (logger, escaping, browser tests, safe event binding, error
// messages, DOM element cache). Load it (deferred) after escape-html.js, before
// central-registry.js and before every feature script.
(function () {
  "use strict";

  var METRIC_NAMES = ["temp", "ammonia", "salinity", "alkalinity", "oxygen", "ph"];

  // ---- logger --------------------------------------------------------------

  // Production: the public website. The desktop shell's host is "localhost", so it logs in full.
  function isProduction() {
    var host = location.hostname;
    return host !== "localhost" && host !== "127.0.0.1" && host.indexOf("localhost") === -1;
  }

  var logger = {
    log: function () {
      if (!isProduction()) console.log.apply(console, arguments);
    },
    warn: function (first) {
      if (isProduction()) console.warn("Warning:", first);
      else console.warn.apply(console, arguments);
    },
    error: function () {
      console.error.apply(console, arguments);
    },
    debug: function () {
      if (!isProduction()) console.debug.apply(console, arguments);
    }
  };

  // ---- text and browser tests ----------------------------------------------

  // escape-html.js, loaded before this script.
  var escapeHtml = window.escapeHtml;

  function isWeChatBrowser() {
    return /MicroMessenger/i.test(navigator.userAgent || "");
  }

  function isMobile() {
    return /Android|webOS|iPhone|iPad|iPod|BlackBerry|IEMobile|Opera Mini/i.test(navigator.userAgent || "");
  }

  // ---- site types ----------------------------------------------------------

  // Legacy keys (fish, shrimp, crab, shellfish) are aliases of the four site types.
  var SITE_TYPES = {
    park: { zh: "园区配电房", en: "Park distribution room" },
    factory: { zh: "工业厂房", en: "Industrial plant" },
    substation: { zh: "变电站/开闭所", en: "Substation / switchgear" },
    datacenter: { zh: "数据中心/UPS", en: "Data center / UPS" }
  };
  var SITE_TYPE_ALIASES = { fish: "park", shrimp: "factory", crab: "substation", shellfish: "datacenter" };

  function siteType(key) {
    var canonical = SITE_TYPE_ALIASES[key] || key;
    return Object.prototype.hasOwnProperty.call(SITE_TYPES, canonical) ? SITE_TYPES[canonical] : SITE_TYPES.park;
  }

  function getAnimalName(key) {
    return siteType(key).zh;
  }

  function getLatinName(key) {
    return siteType(key).en;
  }

  // A slider text as a number within min..max, else the default.
  function validateNumber(value, defaultValue, min, max) {
    var number = parseFloat(value);
    var outOfRange = (typeof min === "number" && number < min) || (typeof max === "number" && number > max);
    if (isNaN(number) || outOfRange) {
      logger.warn("数值无效，使用默认值: " + value + " -> " + defaultValue);
      return defaultValue;
    }
    return number;
  }

  // ---- event binding -------------------------------------------------------

  var TOUCH_EVENTS = ["touchstart", "touchmove", "touchend", "touchcancel"];
  var boundHandlers = new WeakMap(); // element -> { eventType: { handler, capture } }

  // Touch listeners are passive unless the caller says otherwise.
  function listenerOptions(eventType, options) {
    if (TOUCH_EVENTS.indexOf(eventType) === -1) return options;
    if (options === undefined || options === null) return { passive: true };
    if (typeof options === "boolean") return { capture: options, passive: true };
    /** @type {AddEventListenerOptions} */
    var copy = {};
    Object.keys(options).forEach(function (key) { copy[key] = options[key]; });
    if (!("passive" in copy)) copy.passive = true;
    return copy;
  }

  function captureFlag(options) {
    if (typeof options === "boolean") return options;
    return !!(options && options.capture);
  }

  // Each element keeps at most one binder handler per event type.
  var EventBinder = {
    bind: function (element, eventType, handler, options) {
      if (!element) {
        logger.warn("EventBinder: 元素不存在，无法绑定事件");
        return false;
      }
      if (typeof handler !== "function") {
        logger.warn("EventBinder: 事件处理函数不是函数类型");
        return false;
      }
      var handlers = boundHandlers.get(element);
      if (!handlers) {
        handlers = {};
        boundHandlers.set(element, handlers);
      }
      var previous = handlers[eventType];
      if (previous) element.removeEventListener(eventType, previous.handler, previous.capture);
      var effective = listenerOptions(eventType, options);
      element.addEventListener(eventType, handler, effective);
      handlers[eventType] = { handler: handler, capture: captureFlag(effective) };
      return true;
    },

    bindAll: function (elements, eventType, handler, options) {
      var isList = Array.isArray(elements) ||
        (elements && typeof elements.length === "number" && typeof elements !== "string" &&
          typeof elements.item === "function");
      if (!isList) {
        logger.warn("EventBinder: 元素数组无效");
        return false;
      }
      Array.prototype.forEach.call(elements, function (element) {
        EventBinder.bind(element, eventType, handler, options);
      });
      return true;
    }
  };

  // ---- error messages ------------------------------------------------------

  var errorHandler = {
    handleApiError: function (error, context) {
      var label = context || "API请求";
      logger.error(label + "失败:", error);
      var message = (error && error.message) || "";
      if (error && error.name === "AbortError") return "请求超时，请检查网络连接后重试。";
      if (message.indexOf("401") !== -1 || message.indexOf("403") !== -1) return "API认证失败，请联系管理员检查配置。";
      if (message.indexOf("429") !== -1) return "API请求过于频繁，请稍后重试。";
      if (message.indexOf("500") !== -1) return "服务器内部错误，请稍后重试。";
      if (message.indexOf("CORS") !== -1) return "跨域请求被阻止，请检查服务器配置。";
      if (message.indexOf("Failed to fetch") !== -1) return "网络连接失败，请检查网络设置。";
      return label + "失败：" + (message || "未知错误");
    },

    handleImageError: function (img, fallbackSrc) {
      if (!img) return;
      if (fallbackSrc && img.getAttribute("src") !== fallbackSrc) {
        img.setAttribute("src", fallbackSrc);
      } else {
        img.style.display = "none";
      }
    },

    handleVideoError: function (video, fallback) {
      logger.error("视频加载失败:", video ? (video.currentSrc || video.src) : video);
      if (typeof fallback === "function") fallback();
    }
  };

  // ---- namespace -------------------------------------------------------------

  var app = window.KavelApp || (window.KavelApp = {});

  function fillMissing(target, defaults) {
    Object.keys(defaults).forEach(function (key) {
      if (!(key in target)) target[key] = defaults[key];
    });
    return target;
  }

  function metricSlots() {
    var slots = {};
    METRIC_NAMES.forEach(function (name) { slots[name] = null; });
    return slots;
  }

  app.state = fillMissing(app.state || {}, {
    selectedAnimal: "park",
    isStreaming: false,
    countdownTimer: null,
    countdownSeconds: 30
  });
  app.charts = fillMissing(app.charts || {}, { waterChart: null, barChart: null, pieChart: null });
  app.initStates = fillMissing(app.initStates || {}, {
    animalSelection: false,
    charts: false,
    mobileMenu: false,
    patentCardFlip: false,
    videoPlayer: false,
    waterAnalysisAnimation: false,
    weChatVideo: false
  });
  app.domCache = fillMissing(app.domCache || {}, {
    sliders: metricSlots(),
    values: metricSlots(),
    analyzeBtn: null,
    scientistAnalyzeBtn: null,
    resetBtn: null,
    resultSection: null,
    resultContent: null,
    statusElement: null,
    loadingContainer: null,
    loadingText: null
  });
  app.utils = fillMissing(app.utils || {}, {
    getAnimalName: getAnimalName,
    getLatinName: getLatinName,
    validateNumber: validateNumber,
    escapeHtml: escapeHtml
  });
  app.errorHandler = app.errorHandler || errorHandler;

  app.checkInitialized = function (name) {
    var registry = app.registry;
    if (registry && typeof registry.isInitialized === "function" && registry.isInitialized(name)) return true;
    return app.initStates[name] === true;
  };

  app.shouldSkipInitialization = function (name) {
    if (!app.checkInitialized(name)) return false;
    logger.debug(name + " 已初始化，跳过");
    return true;
  };

  app.markInitialized = function (name) {
    if (Object.prototype.hasOwnProperty.call(app.initStates, name)) app.initStates[name] = true;
  };

  // Names "temp".."ph" are sliders ("temp-slider"), "tempValue".."phValue" their
  // value displays ("temp-value"); any other name is the element id itself.
  function cacheKeyAndId(name) {
    if (METRIC_NAMES.indexOf(name) !== -1) return { key: name, id: name + "-slider" };
    var valueOf = /^(.+)Value$/.exec(name);
    if (valueOf && METRIC_NAMES.indexOf(valueOf[1]) !== -1) return { key: valueOf[1], id: valueOf[1] + "-value" };
    return { key: name, id: name };
  }

  // A missing element is not cached, so a later call can still find it.
  app.getDOMElement = function (category, name) {
    var bucket = app.domCache;
    if (category) bucket = app.domCache[category] || (app.domCache[category] = {});
    var slot = cacheKeyAndId(name);
    if (bucket[slot.key]) return bucket[slot.key];
    var element = document.getElementById(slot.id);
    if (element) bucket[slot.key] = element;
    return element || null;
  };

  app.getSliders = function () {
    var sliders = {};
    METRIC_NAMES.forEach(function (name) { sliders[name] = app.getDOMElement("sliders", name); });
    return sliders;
  };

  app.getValueElements = function () {
    var values = {};
    METRIC_NAMES.forEach(function (name) { values[name] = app.getDOMElement("values", name + "Value"); });
    return values;
  };

  // Old page scripts use these globals; they forward into the namespace.
  function forwardGlobal(globalName, group, member) {
    try {
      Object.defineProperty(window, globalName, {
        configurable: true,
        enumerable: true,
        get: function () { return app[group][member]; },
        set: function (value) { app[group][member] = value; }
      });
    } catch (e) {
      logger.warn("无法定义全局属性 " + globalName);
    }
  }

  forwardGlobal("selectedAnimal", "state", "selectedAnimal");
  forwardGlobal("waterChart", "charts", "waterChart");
  forwardGlobal("barChart", "charts", "barChart");
  forwardGlobal("pieChart", "charts", "pieChart");

  window.logger = logger;
  window.escapeHtml = escapeHtml;
  window.isWeChatBrowser = isWeChatBrowser;
  window.isMobile = isMobile;
  window.isProduction = isProduction;
  window.EventBinder = EventBinder;
  window.getAnimalName = getAnimalName;
  window.getLatinName = getLatinName;
  window.validateNumber = validateNumber;
})();
