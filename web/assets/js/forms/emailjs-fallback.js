// Runs right after the page's e-mail library script (assets/vendor/emailjs).
// When the library did not load, it installs a stand-in `emailjs` whose send
// fails with a readable error, so the forms report the problem instead of
// breaking. On the contact page (data-init="throw" on this script element) the
// stand-in's init throws too, which sends three of its cards to the server's
// form endpoints; on the service pages it does nothing.
(function () {
  "use strict";

  if (typeof window.emailjs !== "undefined" && window.emailjs) return;
  var script = document.currentScript;
  var english = (document.documentElement.getAttribute("lang") || "").indexOf("en") === 0;
  var contactPage = !!(script && script.getAttribute("data-init") === "throw");
  var message = english && contactPage ? "EmailJS not loaded" : "EmailJS库未加载";

  console.error("EmailJS 库加载失败，已安装替代对象");
  window.emailjs = {
    init: function () {
      if (contactPage) throw new Error(message);
    },
    send: function () {
      return Promise.reject(new Error(message));
    }
  };
})();
