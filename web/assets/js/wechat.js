// The messaging-app browser hint of the website home pages: inside WeChat's
// in-app browser the root element and the body get class `wechat-browser`
// and, two seconds later, the overlay #wechat-tips is shown; its button
// "我知道了" hides it again. Needs the #wechat-tips markup; loads deferred.
(function () {
  "use strict";

  var HINT_DELAY_MS = 2000;

  if (!/MicroMessenger/i.test(navigator.userAgent || "")) return;

  document.documentElement.classList.add("wechat-browser");
  if (document.body) document.body.classList.add("wechat-browser");

  var tips = document.getElementById("wechat-tips");
  if (!tips) return;
  var dismissed = false;
  var dismiss = tips.querySelector("button");
  if (dismiss) {
    dismiss.addEventListener("click", function () {
      dismissed = true;
      tips.classList.remove("show");
    });
  }
  // A visitor who closed it early does not get it back.
  setTimeout(function () {
    if (!dismissed) tips.classList.add("show");
  }, HINT_DELAY_MS);
})();
