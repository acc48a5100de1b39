// The service landing pages: the request form (#reserveForm, #trialForm or
// #joinForm), its checks (KavelFormChecks) and its delivery by e-mail
// (EmailSender); the "more" button of the simplified navigation; smooth
// scrolling for in-page links. Typed data stays on failure; only success
// resets the form. Load after form-checks.js and email-sender.js.
// Publishes window.KavelServiceForm.
(function () {
  "use strict";

  var english = (document.documentElement.getAttribute("lang") || "").indexOf("en") === 0;
  var SERVICE_PHONE = "400-000-0000";

  // form id -> e-mail type and the page's texts [Chinese, English].
  var FORMS = {
    reserveForm: {
      type: "waterReserve",
      success: ["预约信息提交成功！我们的技术人员将在24小时内与你联系，请注意接听电话。",
        "Request submitted. Our team will contact you within 24 hours. Please keep your phone on."],
      notConfigured: ["邮件服务未配置，请稍后再试或直接致电" + SERVICE_PHONE + " 预约。",
        "The e-mail service is not configured. Please try again later or call " + SERVICE_PHONE + " to book."],
      failedPrefix: ["提交失败：", "Submit failed: "]
    },
    trialForm: {
      type: "monitorTrial",
      success: ["7天免费试用申请提交成功！我们的技术人员将在24小时内与你联系，确认设备安装时间，请注意接听电话。",
        "Your 7-day free trial request was submitted. We will contact you within 24 hours to confirm installation."],
      notConfigured: ["邮件服务未配置，请稍后再试或直接致电" + SERVICE_PHONE + " 预约。",
        "The e-mail service is not configured. Please try again later or call " + SERVICE_PHONE + " to book."],
      failedPrefix: ["提交失败：", "Submission failed: "]
    },
    joinForm: {
      type: "platformJoin",
      success: ["平台入驻申请提交成功！我们将在24小时内审核你的资料，审核结果将通过短信/微信通知你，请保持电话畅通。",
        "Your application was submitted. We will review within 24 hours and notify you by SMS or WeChat."],
      notConfigured: ["邮件服务未配置，请稍后再试或直接致电" + SERVICE_PHONE + "。",
        "The e-mail service is not configured. Please try again later or call " + SERVICE_PHONE + "."],
      failedPrefix: ["提交失败：", "Submission failed: "]
    }
  };
  var SUBMITTING = english ? "Submitting..." : "提交中...";
  var NO_MESSAGE = english
    ? "Submission failed. Please check your network or call " + SERVICE_PHONE + "."
    : "提交失败，请检查网络后重试，或直接致电" + SERVICE_PHONE + "。";

  function say(pair) {
    return pair[english ? 1 : 0];
  }

  // Text values trimmed; the role choice as it came.
  function valuesOf(form) {
    var values = {};
    Array.prototype.forEach.call(form.elements, function (element) {
      if (!element.name) return;
      values[element.name] = element.name === "role" ? element.value : String(element.value).trim();
    });
    return values;
  }

  function wire(form) {
    var setup = FORMS[form.id];
    var button = form.querySelector('[type="submit"]');
    form.noValidate = true;
    form.addEventListener("submit", function (event) {
      event.preventDefault();
      var values = valuesOf(form);
      var problem = window.KavelFormChecks.checkServiceForm(form.id, values, english);
      if (problem) {
        window.alert(problem);
        return;
      }
      var label = button ? button.textContent : "";
      function restore() {
        if (!button) return;
        button.disabled = false;
        button.textContent = label;
      }
      if (button) {
        button.disabled = true;
        button.textContent = SUBMITTING;
      }
      var sender = window.EmailSender;
      if (!sender || !sender.checkConfig()) {
        window.alert(say(setup.notConfigured));
        restore();
        return;
      }
      sender.send(setup.type, values).then(function () {
        window.alert(say(setup.success));
        form.reset();
      }, function (error) {
        var message = error && error.message;
        window.alert(message ? say(setup.failedPrefix) + message : NO_MESSAGE);
      }).then(restore);
    });
  }

  function wireNavigation() {
    var menu = document.getElementById("navMenu");
    var more = document.getElementById("navMoreBtn");
    if (menu && more) {
      more.addEventListener("click", function () {
        menu.classList.toggle("expanded");
      });
    }
    document.addEventListener("click", function (event) {
      var clicked = /** @type {Element} */ (event.target);
      var link = clicked.closest && clicked.closest('a[href^="#"]');
      if (!link) return;
      var target = link.getAttribute("href");
      if (target === "#") return;
      var destination = document.querySelector(target);
      if (!destination) return;
      event.preventDefault();
      destination.scrollIntoView({ behavior: "smooth", block: "start" });
    });
  }

  function start() {
    Object.keys(FORMS).forEach(function (id) {
      var form = document.getElementById(id);
      if (form) wire(form);
    });
    wireNavigation();
  }

  window.KavelServiceForm = { forms: FORMS, servicePhone: SERVICE_PHONE };

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", start);
  } else {
    start();
  }
})();
