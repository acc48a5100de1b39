// The website home pages' navigation and page chrome: the user area of the
// navigation bar (log-in link or the signed-in user's box, desktop and mobile),
// the "more" button that expands the menu with its hidden items, and the
// back-to-top button. Publishes window.KavelSiteNavigation ({ updateUserArea,
// displayName }). Load after the navigation markup; the session client
// (authing-auth.js) may come later: the user area waits for it.
(function () {
  "use strict";

  var english = (document.documentElement.getAttribute("lang") || "").indexOf("en") === 0;
  var TEXTS = english
    ? { fallbackName: "User", avatarAlt: "Avatar" }
    : { fallbackName: "用户", avatarAlt: "头像" };
  var FIRST_UPDATE_DELAY_MS = 500;
  var SESSION_CLIENT_RETRY_MS = 100;
  var BACK_TO_TOP_THRESHOLD_PX = 300;

  function byId(id) {
    return document.getElementById(id);
  }

  function setShown(element, shown) {
    if (element) element.style.display = shown ? "" : "none";
  }

  /** The name the user area shows for a user record. */
  function displayName(user) {
    return (user && (user.nickname || user.username || user.email)) || TEXTS.fallbackName;
  }

  function showAvatar(element, user) {
    if (!element) return;
    element.textContent = "";
    if (user && user.photo) {
      var image = document.createElement("img");
      image.src = user.photo;
      image.alt = TEXTS.avatarAlt;
      element.appendChild(image);
    } else {
      var icon = document.createElement("i");
      icon.className = "fas fa-user";
      icon.setAttribute("aria-hidden", "true");
      element.appendChild(icon);
    }
  }

  function updateUserArea() {
    var auth = window.AuthManager;
    if (!auth) {
      setTimeout(updateUserArea, SESSION_CLIENT_RETRY_MS);
      return;
    }
    var user = auth.isAuthenticated() ? auth.user : null;
    setShown(byId("navLoginBtn"), !user);
    setShown(byId("mobileLoginBtn"), !user);
    setShown(byId("navUserInfo"), !!user);
    setShown(byId("mobileUserInfo"), !!user);
    if (!user) return;
    ["navUserName", "mobileUserName"].forEach(function (id) {
      var element = byId(id);
      if (element) element.textContent = displayName(user);
    });
    showAvatar(byId("navUserAvatar"), user);
    showAvatar(byId("mobileUserAvatar"), user);
  }

  function closeMobileMenu() {
    var menu = byId("mobile-menu");
    var toggle = byId("mobile-menu-toggle");
    if (menu) menu.classList.remove("active");
    if (toggle) toggle.classList.remove("active");
  }

  function logOut(closeMenu) {
    return function (event) {
      event.preventDefault();
      var auth = window.AuthManager;
      var done = auth && typeof auth.logout === "function" ? auth.logout() : Promise.resolve();
      Promise.resolve(done).then(function () {
        updateUserArea();
        if (closeMenu) closeMobileMenu();
      });
    };
  }

  function wireMoreButton() {
    var menu = byId("navMenu");
    var more = byId("navMoreBtn");
    if (!menu || !more) return;
    more.addEventListener("click", function (event) {
      event.stopPropagation();
      menu.classList.toggle("expanded");
      more.setAttribute("aria-expanded", menu.classList.contains("expanded") ? "true" : "false");
    });
    document.addEventListener("click", function (event) {
      var target = /** @type {Element} */ (event.target);
      var insideMenu = menu.contains(target);
      var onHiddenItem = target.closest && target.closest(".nav-item-hidden");
      if (!insideMenu || onHiddenItem) {
        menu.classList.remove("expanded");
        more.setAttribute("aria-expanded", "false");
      }
    });
  }

  function wireBackToTop() {
    var button = byId("back-to-top");
    if (!button) return;
    function check() {
      var scrolled = window.pageYOffset || document.documentElement.scrollTop || 0;
      button.classList.toggle("visible", scrolled > BACK_TO_TOP_THRESHOLD_PX);
    }
    window.addEventListener("scroll", check, { passive: true });
    check();
    button.addEventListener("click", function () {
      window.scrollTo({ top: 0, behavior: "smooth" });
    });
  }

  function start() {
    wireMoreButton();
    wireBackToTop();
    var logout = byId("navLogoutBtn");
    if (logout) logout.addEventListener("click", logOut(false));
    var mobileLogout = byId("mobileUserLogout");
    if (mobileLogout) mobileLogout.addEventListener("click", logOut(true));
    document.addEventListener("authStateChanged", updateUserArea);
    setTimeout(updateUserArea, FIRST_UPDATE_DELAY_MS);
  }

  window.KavelSiteNavigation = { updateUserArea: updateUserArea, displayName: displayName };

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", start);
  } else {
    start();
  }
})();
