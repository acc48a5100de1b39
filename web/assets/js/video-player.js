// The home pages' brand video (#hero-video). In-window mode (class
// `hero-video-in-window`): the video sits in #brand-video with the browser's
// controls, and while it plays the section gets `brand-video-playing`.
// Full-background mode otherwise: a click on #hero-background or the play
// icon loads and plays the video over the background image, with a loading
// overlay and a 45 s limit. Publishes window.initVideoPlayer, registered with
// the page registry and run once per page ("videoPlayer"); when no module runs
// it, it runs itself once the document is ready.
(function () {
  "use strict";

  var PLAYBACK_RATE = 0.7;
  var CANPLAY_LIMIT_MS = 45000;
  var HIDE_CONTROLS_AFTER_MS = 1000;

  function isWeChat() {
    return /MicroMessenger/i.test(navigator.userAgent || "");
  }

  function initVideoPlayer() {
    if (window.__kavelVideoPlayerInited) return;
    var app = window.KavelApp;
    if (app && typeof app.checkInitialized === "function" && app.checkInitialized("videoPlayer")) return;
    window.__kavelVideoPlayerInited = true;
    if (app && typeof app.markInitialized === "function") app.markInitialized("videoPlayer");

    var video = /** @type {HTMLVideoElement} */ (document.getElementById("hero-video"));
    var background = document.getElementById("hero-background");
    if (!video || !background) {
      console.error("视频播放器初始化失败：找不到 video 或 background 元素");
      return;
    }
    var inWindow = video.classList.contains("hero-video-in-window");
    var backgroundImage = background.querySelector(".hero-bg-image");
    var playIcon = document.getElementById("hero-play-icon");
    var overlay = document.getElementById("video-loading-overlay");
    var progressBar = document.getElementById("video-loading-progress-bar");
    var section = document.getElementById("brand-video");

    video.muted = false;
    video.volume = 1.0;
    video.playbackRate = PLAYBACK_RATE;
    video.defaultPlaybackRate = PLAYBACK_RATE;
    video.setAttribute("playsinline", "");
    video.setAttribute("webkit-playsinline", "");
    video.setAttribute("x-webkit-airplay", "allow");
    video.preload = "metadata";
    if (video.getAttribute("data-poster")) video.poster = video.getAttribute("data-poster");
    video.controls = true;

    function show(element, shown) {
      if (element) element.style.display = shown ? "" : "none";
    }

    function showBackground() {
      show(backgroundImage, true);
      show(playIcon, true);
      if (!inWindow) show(video, false);
    }

    function failure() {
      if (inWindow) return;
      show(overlay, false);
      showBackground();
    }

    function startPlayback() {
      show(overlay, true);
      show(playIcon, false);
      show(video, true);
      video.style.zIndex = "2";
      video.muted = false;
      video.volume = 1.0;
      var limit = null;
      function onProgress() {
        if (!progressBar || !video.duration || !video.buffered.length) return;
        var end = video.buffered.end(video.buffered.length - 1);
        progressBar.style.width = (end / video.duration) * 100 + "%";
      }
      function onCanPlay() {
        clearTimeout(limit);
        video.removeEventListener("progress", onProgress);
        show(overlay, false);
        video.playbackRate = PLAYBACK_RATE;
        Promise.resolve(video.play()).then(function () {
          show(backgroundImage, false);
          if (!inWindow) setTimeout(function () { video.controls = false; }, HIDE_CONTROLS_AFTER_MS);
        }, failure);
      }
      video.addEventListener("progress", onProgress);
      video.addEventListener("canplay", onCanPlay, { once: true });
      limit = setTimeout(function () {
        video.removeEventListener("canplay", onCanPlay);
        if (video.readyState < 2) failure();
      }, CANPLAY_LIMIT_MS);
      video.load();
    }

    if (!inWindow) {
      background.addEventListener("click", startPlayback);
      if (playIcon) playIcon.addEventListener("click", function (event) {
        event.stopPropagation();
        startPlayback();
      });
      video.addEventListener("error", showBackground);
    }

    if (isWeChat()) {
      video.setAttribute("x5-video-player-type", "h5");
      video.setAttribute("x5-video-player-fullscreen", "true");
      video.setAttribute("x5-video-orientation", "portrait");
      video.addEventListener("x5videoexitfullscreen", function () {
        Promise.resolve(video.play()).catch(function () {});
      });
    }

    video.addEventListener("ended", function () {
      video.currentTime = 0;
      if (section) section.classList.remove("brand-video-playing");
      if (!inWindow || isWeChat()) showBackground();
    });

    if (inWindow && section) {
      video.addEventListener("play", function () {
        video.playbackRate = PLAYBACK_RATE;
        section.classList.add("brand-video-playing");
      });
      video.addEventListener("pause", function () {
        section.classList.remove("brand-video-playing");
      });
    }
  }

  window.initVideoPlayer = initVideoPlayer;
  if (window.KavelApp && window.KavelApp.registry) window.KavelApp.registry.register("initVideoPlayer", initVideoPlayer);

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", initVideoPlayer);
  } else {
    initVideoPlayer();
  }
})();
