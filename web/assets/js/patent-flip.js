// The home page's certificate viewer: a click on a `.patent-card` with a
// `data-cert-src` opens #patentFullscreen on that image and stops the page
// from scrolling; a click anywhere in the viewer or Escape closes it. Publishes
// window.initPatentCardFlip (registered with the page registry, runs once per
// page as "patentCardFlip"); when no module runs it, it runs itself once the
// document is ready.
(function () {
  "use strict";

  function initPatentCardFlip() {
    if (window.__kavelPatentCardFlipInited) return;
    var app = window.KavelApp;
    if (app && typeof app.checkInitialized === "function" && app.checkInitialized("patentCardFlip")) return;
    window.__kavelPatentCardFlipInited = true;
    if (app && typeof app.markInitialized === "function") app.markInitialized("patentCardFlip");

    var modal = document.getElementById("patentFullscreen");
    var image = /** @type {HTMLImageElement} */ (document.getElementById("patentFullscreenImg"));
    if (!modal || !image) return;

    function isOpen() {
      return modal.style.display === "flex";
    }

    function open(source) {
      image.src = source;
      modal.style.display = "flex";
      document.body.style.overflow = "hidden";
    }

    function close() {
      modal.style.display = "none";
      document.body.style.overflow = "";
    }

    Array.prototype.forEach.call(document.querySelectorAll(".patent-card[data-cert-src]"), function (card) {
      card.addEventListener("click", function () {
        open(card.getAttribute("data-cert-src"));
      });
    });
    // Backdrop, close button, inner box and image alike: any click closes.
    modal.addEventListener("click", close);
    document.addEventListener("keydown", function (event) {
      if (event.key === "Escape" && isOpen()) close();
    });
  }

  window.initPatentCardFlip = initPatentCardFlip;
  if (window.KavelApp && window.KavelApp.registry) window.KavelApp.registry.register("initPatentCardFlip", initPatentCardFlip);

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", initPatentCardFlip);
  } else {
    initPatentCardFlip();
  }
})();
