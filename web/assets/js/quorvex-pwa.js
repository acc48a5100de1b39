// Installable-app bootstrap: points the page at the web-app manifest and the
// touch icon, sets the standalone-app meta elements, registers the service
// worker of the "/pages/" folder and, on the launcher and the download page,
// shows a one-line install hint. Runs in the head and again on DOMContentLoaded.
(function () {
  "use strict";

  var MARK = "data-quorvex-pwa";
  var TIP_ID = "quorvex-pwa-tip";
  var TIP_DISMISSED_KEY = "quorvex_pwa_tip_dismissed";
  var META_VALUES = [
    ["theme-color", "#0a0a0a"],
    ["apple-mobile-web-app-capable", "yes"],
    ["apple-mobile-web-app-status-bar-style", "black-translucent"],
    ["apple-mobile-web-app-title", "Quorvex"],
    ["mobile-web-app-capable", "yes"],
    ["application-name", "Quorvex"]
  ];

  var registrationTried = false;

  // The "/pages/" folder of this deployment, whatever subfolder the page is in.
  function pagesRoot() {
    var path = location.pathname;
    var at = path.indexOf("/pages/");
    if (at !== -1) return new URL(path.slice(0, at + "/pages/".length), location.href).href;
    if (/\/pages$/.test(path)) return new URL(path + "/", location.href).href;
    return new URL("./", location.href).href;
  }

  // Folders between the pages root and this page (0 for "/pages/app.html").
  function depthBelowPages() {
    var path = location.pathname;
    var at = path.indexOf("/pages/");
    if (at === -1) return 0;
    var segments = path.slice(at + "/pages/".length).split("/").filter(Boolean);
    return Math.max(segments.length - 1, 0);
  }

  function upLevels(count) {
    return new Array(count + 1).join("../");
  }

  function markedLink(rel) {
    var link = document.head.querySelector('link[rel="' + rel + '"][' + MARK + "]");
    if (!link) {
      link = document.createElement("link");
      link.setAttribute("rel", rel);
      link.setAttribute(MARK, "1");
      document.head.appendChild(link);
    }
    return link;
  }

  function setMeta(name, content) {
    var meta = document.head.querySelector('meta[name="' + name + '"]');
    if (!meta) {
      meta = document.createElement("meta");
      meta.setAttribute("name", name);
      document.head.appendChild(meta);
    }
    meta.setAttribute("content", content);
  }

  function injectHead() {
    if (!document.head) return;
    var depth = depthBelowPages();
    markedLink("manifest").setAttribute("href", upLevels(depth) + "manifest.webmanifest");
    markedLink("apple-touch-icon").setAttribute("href", upLevels(depth + 1) + "assets/images/pwa/icon-180.png");
    META_VALUES.forEach(function (pair) { setMeta(pair[0], pair[1]); });
  }

  // The desktop shell may refuse service workers for its custom scheme; the pages work without one.
  function registerServiceWorker() {
    if (registrationTried) return;
    registrationTried = true;
    if (!("serviceWorker" in navigator) || !navigator.serviceWorker) return;
    try {
      var root = pagesRoot();
      Promise.resolve(navigator.serviceWorker.register(root + "sw.js", { scope: root })).catch(function () {});
    } catch (e) {
      // refused synchronously: ignored as well
    }
  }

  // ---- install hint ---------------------------------------------------------

  function inDesktopShell() {
    return !!(window.KavelRuntime && window.KavelRuntime.isShellApp);
  }

  function isStandalone() {
    var standaloneQuery = typeof window.matchMedia === "function" &&
      window.matchMedia("(display-mode: standalone)").matches;
    return standaloneQuery || navigator.standalone === true;
  }

  function tipDismissed() {
    try {
      return window.sessionStorage.getItem(TIP_DISMISSED_KEY) === "1";
    } catch (e) {
      return false;
    }
  }

  function isAppleTouchDevice() {
    return /iPhone|iPad|iPod/.test(navigator.userAgent || "") ||
      (navigator.platform === "MacIntel" && navigator.maxTouchPoints > 1);
  }

  function tipText() {
    return isAppleTouchDevice()
      ? "安装到主屏幕：点底部分享 →「添加到主屏幕」"
      : "可安装 Quorvex：浏览器菜单选择「安装应用」或「添加到主屏幕」";
  }

  function dismissTip(tip) {
    try {
      window.sessionStorage.setItem(TIP_DISMISSED_KEY, "1");
    } catch (e) {
      // storage disabled: the hint simply comes back on the next page
    }
    if (tip.parentNode) tip.parentNode.removeChild(tip);
  }

  function setStyles(element, styles) {
    Object.keys(styles).forEach(function (name) { element.style.setProperty(name, styles[name]); });
  }

  function showInstallTip() {
    if (inDesktopShell() || isStandalone() || tipDismissed()) return;
    if (!document.body || document.getElementById(TIP_ID)) return;

    var tip = document.createElement("div");
    tip.id = TIP_ID;
    tip.setAttribute("role", "status");
    setStyles(tip, {
      position: "fixed", left: "12px", right: "12px", bottom: "12px", "z-index": "99999",
      display: "flex", "align-items": "center", "justify-content": "space-between", gap: "12px",
      padding: "12px 14px", "border-radius": "12px", border: "1px solid rgba(200,200,200,0.25)",
      background: "rgba(20,20,20,0.94)", color: "#f5f5f5",
      font: "13px/1.4 -apple-system, BlinkMacSystemFont, 'Segoe UI', 'PingFang SC', sans-serif",
      "box-shadow": "0 8px 28px rgba(0,0,0,0.35)"
    });

    var text = document.createElement("span");
    text.textContent = tipText();

    var close = document.createElement("button");
    close.type = "button";
    close.textContent = "×";
    close.setAttribute("aria-label", "关闭");
    setStyles(close, {
      flex: "none", border: "none", background: "transparent", color: "#f5f5f5",
      "font-size": "18px", "line-height": "1", padding: "2px 6px", cursor: "pointer"
    });
    close.addEventListener("click", function () { dismissTip(tip); });

    tip.appendChild(text);
    tip.appendChild(close);
    document.body.appendChild(tip);
  }

  // ---- runs -----------------------------------------------------------------

  function run() {
    injectHead();
    registerServiceWorker();
  }

  function onReady() {
    run();
    if (/app\.html|download\.html/i.test(location.pathname)) setTimeout(showInstallTip, 600);
  }

  run();
  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", onReady);
  } else {
    onReady();
  }
})();
