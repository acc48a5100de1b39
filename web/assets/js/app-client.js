// App client: turns a page of the website into a page of the Quorvex tool
// application. App mode is on inside the desktop shell, in an installed web app
// and in any tab that came through the launcher ("from=app"); in app mode the
// page is rebranded, its navigation is reduced to the four tools, web-only parts
// are hidden and the marketing home page leads back to the launcher.
// Loaded in the head; boots at once, on DOMContentLoaded and on load.
(function () {
  "use strict";

  var BRAND = "Quorvex";
  var SESSION_FLAG = "kavel_app_tool";

  // Tool identifier -> pattern matched against page paths and link addresses.
  var TOOLS = [
    { id: "search", pattern: /search\.html/i },
    { id: "analysis", pattern: /electricity-analysis/i },
    { id: "scada", pattern: /real_time_electricity_SCADA/i },
    { id: "lab", pattern: /kavel_power_lab/i }
  ];

  var LOGO_SELECTOR = ".logo-image, .rotating-logo, #logo-image, .logo-link img, .app-launcher-header img";
  var RUNNING_TEXT_SELECTOR = ".navbar, .loading-container, .logo-loading, .logo-container";
  var CHAT_WIDGET_IDS = ["kavel-chat-fab", "kavel-chat-widget", "kavel-chat-backdrop"];
  var APP_VIEWPORT = "width=device-width, initial-scale=1.0, maximum-scale=1.0, user-scalable=no, viewport-fit=cover";

  var firstBootDone = false;
  var leavingForLauncher = false;

  // ---- storage -------------------------------------------------------------

  function readSessionFlag() {
    try {
      return window.sessionStorage.getItem(SESSION_FLAG);
    } catch (e) {
      return null;
    }
  }

  function storeSessionFlag() {
    try {
      window.sessionStorage.setItem(SESSION_FLAG, "1");
    } catch (e) {
      // storage disabled: app mode then lasts only as long as the other markers hold
    }
  }

  // ---- app-mode test -------------------------------------------------------

  // @include page-parts/shell-test.js

  function isStandaloneDisplay() {
    var standaloneQuery = typeof window.matchMedia === "function" &&
      window.matchMedia("(display-mode: standalone)").matches;
    return standaloneQuery || navigator.standalone === true;
  }

  function isAppMode() {
    if (/[?&]from=app(&|$)/.test(location.search)) storeSessionFlag();
    return runsInDesktopShell() || isStandaloneDisplay() || readSessionFlag() === "1";
  }

  // ---- addresses derived from the page path -------------------------------

  function currentTool() {
    var path = location.pathname;
    for (var i = 0; i < TOOLS.length; i++) {
      if (TOOLS[i].pattern.test(path)) return TOOLS[i];
    }
    return null;
  }

  function appHomeAddress() {
    var path = location.pathname;
    if (/\/pages\/en\/|\/real_time_electricity_scada\/|\/real_time_water_scada\//.test(path)) return "../app.html";
    // The folder address "/pages" (no slash) resolves relative links against the site root.
    if (/\/pages$/.test(path)) return "pages/app.html";
    return "app.html";
  }

  function assistantIconAddress() {
    var path = location.pathname;
    if (/\/pages\/en\/|\/real_time_electricity_scada\/|\/real_time_water_scada\//.test(path)) {
      return "../../assets/images/dexbot_icon.png";
    }
    if (path.indexOf("/pages/") !== -1) return "../assets/images/dexbot_icon.png";
    return "assets/images/dexbot_icon.png";
  }

  function logoFallbackAddress() {
    return assistantIconAddress().replace("dexbot_icon.png", "logo.jpg");
  }

  function isMarketingHome() {
    return /\/(en_)?index\.html$/.test(location.pathname) || /\/pages\/?$/.test(location.pathname);
  }

  // ---- first boot ----------------------------------------------------------

  function defaultAppConfig() {
    return {
      deepseek: { baseURL: "https://api.deepseek.com/v1", endpoint: "/chat/completions", model: "deepseek-chat" },
      alibaba: {
        baseURL: "https://dashscope.aliyuncs.com/compatible-mode/v1",
        endpoint: "/chat/completions",
        model: "qwen-turbo"
      },
      app: { name: BRAND, version: "0.1.0" },
      apiProxy: { enabled: true, baseURL: "/api/proxy" }
    };
  }

  // config.js replaces this record when it loads later in the page.
  function ensureAppConfig() {
    if (!window.APP_CONFIG) {
      window.APP_CONFIG = defaultAppConfig();
    } else if (window.APP_CONFIG.app) {
      window.APP_CONFIG.app.name = BRAND;
    }
  }

  function rewriteViewport() {
    var viewport = document.querySelector('meta[name="viewport"]');
    if (viewport) viewport.setAttribute("content", APP_VIEWPORT);
  }

  // ---- every boot ----------------------------------------------------------

  function pointLogoLinksHome() {
    var home = appHomeAddress();
    forEach(document.querySelectorAll("a.logo-link"), function (link) {
      link.setAttribute("href", home);
    });
  }

  function hideChatWidget() {
    CHAT_WIDGET_IDS.forEach(function (id) {
      var element = document.getElementById(id);
      if (element) element.style.display = "none";
    });
  }

  var TEXTURE_FILTER_MARKUP =
    '<svg class="app-texture-filter" width="0" height="0" focusable="false" aria-hidden="true">' +
    '<filter id="app-advanced-texture">' +
    '<feTurbulence type="fractalNoise" baseFrequency="0.7" numOctaves="3" result="noise"/>' +
    '<feSpecularLighting in="noise" surfaceScale="2" specularConstant="0.8" specularExponent="20"' +
    ' lighting-color="#ffffff" result="lit"><fePointLight x="50" y="50" z="100"/></feSpecularLighting>' +
    '<feComposite in="lit" in2="SourceGraphic" operator="in" result="litOnSource"/>' +
    '<feBlend in="litOnSource" in2="SourceGraphic" mode="overlay"/>' +
    "</filter></svg>";

  // The dark textured backdrop of tool pages, placed in the page's video layer.
  function installBackgroundLayer() {
    var body = document.body;
    if (!body || body.classList.contains("app-launcher-page")) return;
    forEach(document.querySelectorAll(".video-background"), function (layer) {
      if (layer.querySelector(".app-futuristic-bg")) return;
      var texture = document.createElement("div");
      texture.className = "app-futuristic-bg";
      texture.setAttribute("aria-hidden", "true");
      if (!document.getElementById("app-advanced-texture")) texture.innerHTML = TEXTURE_FILTER_MARKUP;
      layer.insertBefore(texture, layer.firstChild);
      if (!layer.querySelector(".app-futuristic-glow")) {
        var glow = document.createElement("div");
        glow.className = "app-futuristic-glow";
        glow.setAttribute("aria-hidden", "true");
        layer.appendChild(glow);
      }
    });
  }

  // ---- branding pass -------------------------------------------------------

  function replaceCompanyNames(text) {
    return String(text)
      .split("澄岳科技").join(BRAND)
      .replace(/Kavel Tech/gi, BRAND)
      .split("QuorVex").join(BRAND);
  }

  function namesCompany(text) {
    return /澄岳|Kavel|QuorVex/.test(text || "");
  }

  function brandTexts() {
    forEach(document.querySelectorAll(".logo-text, .chat-brand-text"), function (element) {
      element.textContent = element.getAttribute("data-app-label") || BRAND;
    });
  }

  // A logo beside the brand text has an empty alternative text; naming it
  // would only make assistive technology say the brand twice.
  function isDecorative(image) {
    return image.getAttribute("alt") === "";
  }

  function brandLabelledElements() {
    forEach(document.querySelectorAll("[data-app-label]"), function (element) {
      if (element.matches(".logo-text, .chat-brand-text")) return;
      var label = element.getAttribute("data-app-label") || BRAND;
      if (element.tagName === "IMG") {
        if (!isDecorative(element)) element.setAttribute("alt", label);
      } else if (element.children.length === 0) {
        element.textContent = label;
      }
    });
  }

  function brandHeadings() {
    forEach(document.querySelectorAll(".login-header h1, .app-launcher-header h1"), function (heading) {
      if (/澄岳|Kavel|QuorVex/i.test(heading.textContent)) heading.textContent = BRAND;
    });
  }

  // Each logo falls back to logo.jpg once when the assistant icon fails to load.
  function brandLogoImages() {
    var icon = assistantIconAddress();
    var fallback = logoFallbackAddress();
    forEach(document.querySelectorAll(LOGO_SELECTOR), function (image) {
      if (!isDecorative(image)) image.setAttribute("alt", BRAND);
      if (image.getAttribute("data-app-logo-fallback") === "1") return;
      if (!image.hasAttribute("data-app-logo-watch")) {
        image.setAttribute("data-app-logo-watch", "1");
        image.addEventListener("error", function onLogoError() {
          if (image.getAttribute("data-app-logo-fallback") === "1") return;
          image.setAttribute("data-app-logo-fallback", "1");
          image.removeEventListener("error", onLogoError);
          image.setAttribute("src", fallback);
        });
      }
      if (image.getAttribute("src") !== icon) image.setAttribute("src", icon);
    });
  }

  function brandRunningText() {
    forEach(document.querySelectorAll(RUNNING_TEXT_SELECTOR), function (container) {
      var walker = document.createTreeWalker(container, NodeFilter.SHOW_TEXT);
      var node;
      while ((node = walker.nextNode())) {
        var replaced = replaceCompanyNames(node.nodeValue);
        if (replaced !== node.nodeValue) node.nodeValue = replaced;
      }
    });
  }

  function brandImageAlternatives() {
    forEach(document.querySelectorAll("img[alt]"), function (image) {
      if (namesCompany(image.getAttribute("alt"))) image.setAttribute("alt", BRAND);
    });
  }

  function brandTitle() {
    var title = replaceCompanyNames(document.title);
    if (title !== document.title) document.title = title;
  }

  // "search.html?from=home" -> "search.html?from=home&from=app"; external links stay.
  function withFromApp(address) {
    if (!address || /^(https?:|mailto:|#|javascript:)/i.test(address)) return address;
    var hashAt = address.indexOf("#");
    var beforeHash = hashAt === -1 ? address : address.slice(0, hashAt);
    var hash = hashAt === -1 ? "" : address.slice(hashAt);
    if (/[?&]from=app(&|$)/.test(beforeHash)) return address;
    return beforeHash + (beforeHash.indexOf("?") === -1 ? "?" : "&") + "from=app" + hash;
  }

  function isToolAddress(address) {
    return TOOLS.some(function (tool) { return tool.pattern.test(address); });
  }

  function wireNavigation() {
    forEach(document.querySelectorAll(".nav-link, .mobile-nav-link"), function (link) {
      var address = link.getAttribute("href") || "";
      if (!isToolAddress(address)) return;
      var rewritten = withFromApp(address);
      if (rewritten !== address) link.setAttribute("href", rewritten);
    });
  }

  function markActiveTool() {
    var tool = currentTool();
    if (!tool) return;
    forEach(document.querySelectorAll(".nav-link, .mobile-nav-link"), function (link) {
      link.classList.remove("app-nav-active", "active");
      if (tool.pattern.test(link.getAttribute("href") || "")) link.classList.add("app-nav-active", "active");
    });
  }

  function setPageIcon() {
    var icons = document.querySelectorAll('link[rel="icon"]');
    if (icons.length === 0 && document.head) {
      var created = document.createElement("link");
      created.setAttribute("rel", "icon");
      created.setAttribute("type", "image/png");
      document.head.appendChild(created);
      icons = /** @type {NodeListOf<HTMLLinkElement>} */ (/** @type {unknown} */ ([created]));
    }
    var icon = assistantIconAddress();
    forEach(icons, function (link) {
      if (link.getAttribute("href") !== icon) link.setAttribute("href", icon);
    });
  }

  function brandMetadata() {
    forEach(document.querySelectorAll('meta[name="description"], meta[name="author"]'), function (meta) {
      var content = meta.getAttribute("content") || "";
      if (namesCompany(content)) meta.setAttribute("content", replaceCompanyNames(content));
    });
  }

  function applyBranding() {
    if (!isAppMode()) return;
    brandTexts();
    brandLabelledElements();
    brandHeadings();
    brandLogoImages();
    brandRunningText();
    brandImageAlternatives();
    brandTitle();
    wireNavigation();
    markActiveTool();
    setPageIcon();
    brandMetadata();
  }

  // ---- boot ----------------------------------------------------------------

  function boot() {
    if (leavingForLauncher || !isAppMode()) return;
    document.documentElement.classList.add("app-client");
    installBackgroundLayer();

    if (!firstBootDone) {
      firstBootDone = true;
      window.KAVEL_APP_BRAND = BRAND;
      storeSessionFlag();
      ensureAppConfig();
      rewriteViewport();
      if (isMarketingHome()) {
        leavingForLauncher = true;
        location.replace(appHomeAddress());
        return;
      }
    }

    pointLogoLinksHome();
    hideChatWidget();
    applyBranding();
  }

  function forEach(list, callback) {
    Array.prototype.forEach.call(list, callback);
  }

  window.applyKavelAppBranding = applyBranding;

  boot();
  document.addEventListener("DOMContentLoaded", boot);
  window.addEventListener("load", function () {
    boot();
    if (leavingForLauncher || !isAppMode()) return;
    installBackgroundLayer();
    setTimeout(applyBranding, 300);
  });
})();
