// Scroll policy at run time: only the page body scrolls. Report, chart and card
// containers grow with their content instead of getting scroll bars of their
// own; the navigation bar gets the class "scrolled" once the page has moved.
(function () {
  "use strict";

  var CONTAINERS = [
    ".container", ".water-quality", ".analysis-result", ".result-content", ".params-grid",
    ".ai-content", ".charts-grid", ".chart-container", ".streaming-container",
    ".streaming-content", ".analysis-report", ".action-plan", ".reminder-section",
    ".patent-cards", ".service-cards", ".analysis-content"
  ].join(", ");
  var SCROLLED_AFTER_PX = 50;

  function fixMultipleScrollbars() {
    var root = document.documentElement;
    var body = document.body;
    document.querySelectorAll(CONTAINERS).forEach(function (/** @type {HTMLElement} */ element) {
      if (element === root || element === body) return;
      element.style.overflow = "hidden";
      element.style.maxHeight = "none";
    });
    [root, body].forEach(function (element) {
      if (!element) return;
      element.style.overflowY = "auto";
      element.style.overflowX = "hidden";
    });
  }

  function markScrolledNavbar() {
    var navbar = document.querySelector(".navbar");
    if (!navbar) return;
    var offset = window.pageYOffset || document.documentElement.scrollTop || 0;
    navbar.classList.toggle("scrolled", offset > SCROLLED_AFTER_PX);
  }

  window.fixMultipleScrollbars = fixMultipleScrollbars;

  // The diagnosis page shows its slider values through this function.
  if (typeof window.updateValueDisplay === "function") {
    try {
      window.updateValueDisplay();
    } catch (error) {
      console.error("updateValueDisplay 执行失败:", error);
    }
  }

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", fixMultipleScrollbars);
  } else {
    fixMultipleScrollbars();
  }
  window.addEventListener("resize", fixMultipleScrollbars);
  window.addEventListener("scroll", markScrolledNavbar, { passive: true });
})();
