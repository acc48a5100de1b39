// The in-page checks of the website's seven forms, as tables read top to
// bottom: required fields per contact card with their labels, the phone and
// e-mail formats, the investor amount and visit size rules, the accepted
// upload types and size, and the service pages' field checks. Every check
// returns the message to alert, or null when the values pass. Publishes
// window.KavelFormChecks; needs nothing loaded before it.
(function () {
  "use strict";

  var MAX_UPLOAD_BYTES = 10 * 1024 * 1024;
  var MAX_VISITORS = 200;

  var LABELS = {
    name: ["姓名", "Name"],
    phone: ["联系电话", "Phone"],
    email: ["电子邮箱", "Email"],
    company: ["公司名称", "Company"],
    investmentAmount: ["投资金额", "Investment amount"],
    customAmount: ["自定义金额", "Custom amount"],
    position: ["应聘职位", "Position"],
    aiTools: ["擅长的AI工具", "AI tools"],
    introduction: ["AI工具使用心得与作品介绍", "AI experience and work"],
    schoolName: ["学校名称", "School name"],
    department: ["学院/系部", "Department"],
    contactName: ["联系人姓名", "Contact name"],
    cooperationType: ["合作类型", "Cooperation type"],
    cooperationIntent: ["合作意向描述", "Cooperation intent"],
    visitType: ["参观活动类型", "Visit type"],
    participantCount: ["预计参与人数", "Participants"],
    learningObjectives: ["学习目标与需求", "Learning objectives"]
  };

  var REQUIRED = {
    investor: ["name", "phone", "email"],
    applicant: ["name", "phone", "email", "position", "aiTools", "introduction"],
    university: ["schoolName", "department", "contactName", "position", "phone", "email", "cooperationType", "cooperationIntent"],
    openDay: ["schoolName", "contactName", "position", "phone", "email", "visitType", "participantCount", "learningObjectives"]
  };

  var CARD_TEXTS = {
    zh: {
      fillIn: "请填写",
      phone: "请输入正确的手机号码（11位数字，以1开头）",
      email: "请输入正确的邮箱地址",
      chooseAmount: "请选择投资金额",
      enterCustomAmount: "请输入自定义金额",
      badCustomAmount: "请输入有效的金额（大于0的数字）",
      visitors: "参与人数应在1-200人之间"
    },
    en: {
      fillIn: "Please fill in ",
      phone: "Please enter a valid phone number (11 digits, starting with 1).",
      email: "Please enter a valid email address.",
      chooseAmount: "Please choose an investment amount.",
      enterCustomAmount: "Please enter the custom amount.",
      badCustomAmount: "Please enter a valid amount (a number above 0).",
      visitors: "参与人数应在1-200人之间"
    }
  };

  var FILE_RULES = {
    applicant: {
      types: ["application/pdf", "image/png", "image/jpeg"],
      extensions: [".pdf", ".png", ".jpg", ".jpeg"],
      message: "请上传PDF或图片格式的文件（支持PDF、PNG、JPG格式）"
    },
    university: {
      types: ["application/pdf", "image/png", "image/jpeg", "application/msword",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document"],
      extensions: [".pdf", ".png", ".jpg", ".jpeg", ".doc", ".docx"],
      message: "请上传PDF、Word或图片格式的文件"
    }
  };
  var FILE_TOO_LARGE = "文件大小不能超过10MB";

  function text(value) {
    return value === undefined || value === null ? "" : String(value);
  }

  function isBlank(value) {
    return text(value).trim() === "";
  }

  /** Chinese mobile numbers: "1", a digit 3 to 9, nine more digits. */
  function isPhone(value) {
    return /^1[3-9]\d{9}$/.test(text(value));
  }

  function isEmail(value) {
    return /^\S+@\S+\.\S+$/.test(text(value));
  }

  function label(field, english) {
    var entry = LABELS[field];
    return entry ? entry[english ? 1 : 0] : field;
  }

  /** The first failing check of a contact card, in the card's order. */
  function checkCard(type, values, english) {
    var t = english ? CARD_TEXTS.en : CARD_TEXTS.zh;
    var required = REQUIRED[type] || [];
    for (var i = 0; i < required.length; i++) {
      if (isBlank(values[required[i]])) return t.fillIn + label(required[i], english);
    }
    if (!isPhone(text(values.phone).trim())) return t.phone;
    if (!isEmail(text(values.email).trim())) return t.email;
    if (type === "investor") {
      var amount = text(values.investmentAmount);
      if (amount === "") return t.chooseAmount;
      if (amount === "custom") {
        if (isBlank(values.customAmount)) return t.enterCustomAmount;
        var number = Number(text(values.customAmount).trim());
        if (!isFinite(number) || number <= 0) return t.badCustomAmount;
      }
    }
    if (type === "openDay") {
      var count = parseInt(text(values.participantCount), 10);
      if (!(count > 0) || count > MAX_VISITORS) return t.visitors;
    }
    return null;
  }

  /** An upload chosen for a card's file field: null when it may stay. */
  function checkFile(type, file) {
    if (!file) return null;
    var rule = FILE_RULES[type] || FILE_RULES.applicant;
    var name = text(file.name).toLowerCase();
    var byType = rule.types.indexOf(text(file.type)) !== -1;
    var byExtension = rule.extensions.some(function (extension) {
      return name.slice(-extension.length) === extension;
    });
    if (!byType && !byExtension) return rule.message;
    if (file.size > MAX_UPLOAD_BYTES) return FILE_TOO_LARGE;
    return null;
  }

  // Service page forms: [field, check, Chinese message, English message].
  // Checks: "required", "phone" (Chinese pages only), "count" (an integer >= 1).
  var SERVICE_CHECKS = {
    reserveForm: [
      ["name", "required", "请填写联系人姓名！", "Please enter your name."],
      ["phone", "required", "请填写联系电话！", "Please enter your phone number."],
      ["phone", "phone", "请输入正确的11位手机号！", null],
      ["area", "count", "请填写有效的变压器容量（kVA）！", "Please enter a valid transformer capacity (kVA)."],
      ["address", "required", "请填写站点详细地址！", "Please enter the site address."]
    ],
    trialForm: [
      ["name", "required", "请填写联系人姓名！", "Please enter your name."],
      ["phone", "required", "请填写联系电话！", "Please enter your phone number."],
      ["phone", "phone", "请输入正确的11位手机号！", null],
      ["area", "count", "请填写有效的监控站点数量！", "Please enter a valid number of monitoring sites."],
      ["breed", "required", "请填写主要负荷类型！", "Please enter main load type."],
      ["address", "required", "请填写站点详细地址！", "Please enter site address."]
    ],
    joinForm: [
      ["name", "required", "请填写联系人姓名！", "Please enter your name."],
      ["phone", "required", "请填写联系电话！", "Please enter your phone number."],
      ["phone", "phone", "请输入正确的11位手机号！", null],
      ["role", "required", "请选择入驻角色！", "Please select your role."],
      ["org", "required", "请填写单位/机构名称！", "Please enter your organization."],
      ["address", "required", "请填写所在地区！", "Please enter your location."]
    ]
  };

  /** The first failing check of a service page form (values already trimmed). */
  function checkServiceForm(formId, values, english) {
    var checks = SERVICE_CHECKS[formId] || [];
    for (var i = 0; i < checks.length; i++) {
      var field = checks[i][0];
      var kind = checks[i][1];
      var value = text(values[field]);
      var failed = false;
      if (kind === "required") failed = value === "";
      else if (kind === "phone") failed = !english && !isPhone(value);
      else if (kind === "count") failed = value === "" || !(parseInt(value, 10) >= 1);
      if (failed) return english ? checks[i][3] : checks[i][2];
    }
    return null;
  }

  window.KavelFormChecks = {
    MAX_UPLOAD_BYTES: MAX_UPLOAD_BYTES,
    LABELS: LABELS,
    REQUIRED: REQUIRED,
    isPhone: isPhone,
    isEmail: isEmail,
    label: label,
    checkCard: checkCard,
    checkFile: checkFile,
    checkServiceForm: checkServiceForm
  };
})();
