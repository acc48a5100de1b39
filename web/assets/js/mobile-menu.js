// Small-screen menu of the shared navigation bar: the menu button opens and
// closes #mobile-menu; a link in it, or a click outside, closes it. Wired once
// per page, whether the module framework or this script gets there first.
(function () {
  "use strict";

  function debug(message) {
    var sink = window.logger || console;
    sink.debug(message);
  }

  function initMobileMenu() {
    if (window.__kavelMobileMenuInited) return;
    var app = window.KavelApp;
    if (app && typeof app.checkInitialized === "function" && app.checkInitialized("mobileMenu")) {
      window.__kavelMobileMenuInited = true;
      debug("移动菜单已初始化，跳过");
      return;
    }
    window.__kavelMobileMenuInited = true;
    if (app && typeof app.markInitialized === "function") app.markInitialized("mobileMenu");

    var toggle = document.getElementById("mobile-menu-toggle");
    var menu = document.getElementById("mobile-menu");
    if (!toggle || !menu) return;

    function close() {
      toggle.classList.remove("active");
      menu.classList.remove("active");
    }

    toggle.addEventListener("click", function () {
      toggle.classList.toggle("active");
      menu.classList.toggle("active");
    });

    menu.addEventListener("click", function (event) {
      var target = /** @type {Element} */ (event.target);
      if (target.closest && target.closest(".mobile-nav-link")) close();
    });

    document.addEventListener("click", function (event) {
      var target = /** @type {Node} */ (event.target);
      if (!toggle.contains(target) && !menu.contains(target)) close();
    });
  }

  window.initMobileMenu = initMobileMenu;
  if (window.KavelApp && window.KavelApp.registry) window.KavelApp.registry.register("initMobileMenu", initMobileMenu);

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", initMobileMenu);
  } else {
    initMobileMenu();
  }
})();
