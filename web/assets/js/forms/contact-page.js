// The contact page's frame: a console report of what loaded, the load-failure
// states of #loading-indicator (time-out, script error, unhandled rejection)
// and the looping background video behind everything. Load after
// info-cards.js; texts follow the document language.
(function () {
  "use strict";

  var english = (document.documentElement.getAttribute("lang") || "").indexOf("en") === 0;
  var T = english
    ? {
        loadFailed: "❌ Load failed", timedOut: "Page load timed out. Please check your connection.",
        scriptError: "❌ Script load error", errorPrefix: "Error: ", asyncError: "❌ Async error",
        unknown: "Unknown error", reload: "Reload page"
      }
    : {
        loadFailed: "❌ 加载失败", timedOut: "页面加载超时，请检查网络连接",
        scriptError: "❌ 脚本加载错误", errorPrefix: "错误: ", asyncError: "❌ 异步操作错误",
        unknown: "未知错误", reload: "刷新页面"
      };
  var LOAD_LIMIT_MS = 10000;
  var REPORT_DELAY_MS = 500;

  function hasCards() {
    return !!document.querySelector("#root .card");
  }

  function showProblem(title, detail) {
    var indicator = document.getElementById("loading-indicator");
    if (!indicator) return;
    indicator.textContent = "";
    var heading = document.createElement("h3");
    heading.textContent = title;
    var text = document.createElement("p");
    text.textContent = detail;
    var reload = document.createElement("button");
    reload.type = "button";
    reload.className = "reload-btn";
    reload.textContent = T.reload;
    reload.addEventListener("click", function () { location.reload(); });
    indicator.appendChild(heading);
    indicator.appendChild(text);
    indicator.appendChild(reload);
  }

  setTimeout(function () {
    if (!hasCards()) showProblem(T.loadFailed, T.timedOut);
  }, LOAD_LIMIT_MS);

  window.addEventListener("error", function (event) {
    showProblem(T.scriptError, T.errorPrefix + ((event && event.message) || T.unknown));
  });

  window.addEventListener("unhandledrejection", function (event) {
    if (hasCards()) return;
    var reason = event && event.reason;
    showProblem(T.asyncError, (reason && (reason.message || String(reason))) || T.unknown);
  });

  function report() {
    var sender = window.EmailSender;
    console.log("表单页面加载状态：", {
      emailjs: typeof window.emailjs !== "undefined",
      emailConfig: typeof window.EMAIL_CONFIG !== "undefined",
      emailSender: !!sender,
      pdfjs: typeof window.pdfjsLib !== "undefined",
      configComplete: !!(sender && sender.checkConfig())
    });
  }

  function startBackgroundVideo() {
    var video = /** @type {HTMLVideoElement} */ (document.getElementById("bg-video"));
    var poster = document.getElementById("bg-video-poster");
    if (!video) return;
    video.addEventListener("canplay", function () {
      Promise.resolve(video.play()).then(function () {
        if (poster) poster.classList.add("hidden");
        video.classList.add("visible");
      }, function (error) {
        console.warn("背景视频无法自动播放：", error && error.message);
      });
    }, { once: true });
    video.addEventListener("error", function () {
      console.warn("背景视频加载失败，保留封面图");
    });
    video.load();
  }

  function start() {
    setTimeout(report, REPORT_DELAY_MS);
    startBackgroundVideo();
  }

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", start);
  } else {
    start();
  }
})();
