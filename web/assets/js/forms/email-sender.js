// Sends the website's form submissions as e-mails through the EmailJS service.
// The operator's settings come from the page global EMAIL_CONFIG
// (/config/email-config.js, served by the server when configured); the e-mail
// library is the page global `emailjs`. Publishes window.EmailSender:
// init(), checkConfig(), send(type, data), and buildParameters /
// buildMessage / displayName / submitTime for the pages and tests. Files are
// never sent: a file field travels as its file name.
(function () {
  "use strict";

  var FROM_NAME = "澄岳科技官网表单";
  var PLACEHOLDERS = {
    publicKey: "YOUR_PUBLIC_KEY_HERE",
    serviceId: "YOUR_SERVICE_ID_HERE",
    investor: "YOUR_INVESTOR_TEMPLATE_ID_HERE"
  };
  var DISPLAY_NAMES = {
    investor: "投资人信息登记",
    applicant: "应聘者申请",
    university: "校企合作申请",
    openDay: "开放日参观申请",
    waterReserve: "配电巡检预约",
    monitorTrial: "7×24监控试用申请",
    platformJoin: "平台入驻申请"
  };
  var ROLE_NAMES = {
    breeder: "用电企业/园区客户",
    government: "政府/园区管委会",
    college: "高校/科研机构",
    enterprise: "设备商/工程总包/运维商",
    other: "其他"
  };

  // Message bodies: title line, then [label, field, kind]. Kinds: "line",
  // "block" (label on one line, value on the next), "blockNone" (a block whose
  // empty value reads "无"), "lineNone", "hours", "role", "customAmount".
  var BODIES = {
    investor: ["【投资人信息登记】", [
      ["姓名", "name"], ["公司名称", "company"], ["联系电话", "phone"], ["电子邮箱", "email"],
      ["投资金额", "investmentAmount"], ["自定义金额", "customAmount", "customAmount"], ["想法/备注", "notes"]
    ]],
    applicant: ["【应聘者申请】", [
      ["姓名", "name"], ["联系电话", "phone"], ["电子邮箱", "email"], ["应聘职位", "position"],
      ["擅长的AI工具", "aiTools"], ["期望薪资", "expectedSalary"],
      ["AI工具使用心得与作品介绍", "introduction", "block"]
    ]],
    university: ["【校企合作申请】", [
      ["学校名称", "schoolName"], ["学院/系部", "department"], ["联系人姓名", "contactName"],
      ["联系人职务", "position"], ["联系电话", "phone"], ["电子邮箱", "email"],
      ["合作类型", "cooperationType"], ["合作意向描述", "cooperationIntent", "block"],
      ["预计参与学生人数", "studentCount"]
    ]],
    openDay: ["【开放日参观申请】", [
      ["学校/机构名称", "schoolName"], ["专业方向", "major"], ["联系人姓名", "contactName"],
      ["联系人职务", "position"], ["联系电话", "phone"], ["电子邮箱", "email"],
      ["参观活动类型", "visitType"], ["预计参与人数", "participantCount"], ["期望参观时间", "preferredDate"],
      ["活动时长", "duration", "hours"], ["学习目标与需求", "learningObjectives", "block"],
      ["特殊要求或备注", "specialRequirements", "blockNone"]
    ]],
    waterReserve: ["【配电巡检预约 - 1000元/站】", [
      ["联系人姓名", "name"], ["联系电话", "phone"], ["变压器容量（kVA）", "area"], ["主要负荷类型", "breed"],
      ["站点详细地址", "address"], ["电能质量现状", "desc", "blockNone"]
    ]],
    monitorTrial: ["【7×24 配电网监控 - 7天免费试用申请】", [
      ["联系人姓名", "name"], ["联系电话", "phone"], ["监控站点数量", "area"], ["主要负荷类型", "breed"],
      ["站点详细地址", "address"], ["站点现状描述", "desc", "blockNone"]
    ]],
    platformJoin: ["【多方资源对接平台 - 入驻申请】", [
      ["联系人姓名", "name"], ["联系电话", "phone"], ["入驻角色", "role", "role"], ["单位/机构名称", "org"],
      ["所在地区", "address"], ["核心对接需求", "demand", "blockNone"]
    ]]
  };

  function config() {
    return window.EMAIL_CONFIG;
  }

  function present(value, placeholder) {
    return typeof value === "string" && value.trim() !== "" && value !== placeholder && value.indexOf("YOUR_") === -1;
  }

  function checkConfig() {
    var c = config();
    if (!c || typeof c !== "object") {
      console.error("EmailJS 配置未找到，请检查 config/email-config.js");
      return false;
    }
    var ok = true;
    if (!present(c.publicKey, PLACEHOLDERS.publicKey)) {
      console.error("EmailJS Public Key 未配置");
      ok = false;
    }
    if (!present(c.serviceId, PLACEHOLDERS.serviceId)) {
      console.error("EmailJS Service ID 未配置");
      ok = false;
    }
    if (!present(c.templates && c.templates.investor, PLACEHOLDERS.investor)) {
      console.error("EmailJS Template ID 未配置");
      ok = false;
    }
    return ok;
  }

  function init() {
    if (typeof window.emailjs === "undefined" || !window.emailjs) {
      console.error("EmailJS 未加载，请确保已引入 EmailJS 库");
      return false;
    }
    if (!checkConfig()) return false;
    var c = config();
    try {
      window.emailjs.init(c.apiOrigin ? { publicKey: c.publicKey, origin: c.apiOrigin } : c.publicKey);
      return true;
    } catch (error) {
      console.error("EmailJS 初始化失败：", error);
      return false;
    }
  }

  function displayName(type) {
    return DISPLAY_NAMES[type] || type;
  }

  /** The local time in Chinese form: "2026/07/18 09:05:03". */
  function submitTime(date) {
    return (date || new Date()).toLocaleString("zh-CN", {
      year: "numeric", month: "2-digit", day: "2-digit",
      hour: "2-digit", minute: "2-digit", second: "2-digit", hour12: false
    });
  }

  // A record of the fields; a form-data object's files become their names.
  function toRecord(data) {
    var record = {};
    if (data && typeof data.forEach === "function" && typeof data.append === "function") {
      data.forEach(function (value, key) {
        record[key] = value && typeof value === "object" && "name" in value ? value.name : value;
      });
      return record;
    }
    Object.keys(data || {}).forEach(function (key) {
      var value = data[key];
      record[key] = value && typeof value === "object" && "name" in value ? value.name : value;
    });
    return record;
  }

  function valueOf(record, field) {
    var value = record[field];
    return value === undefined || value === null ? "" : String(value).trim();
  }

  function buildMessage(type, data, date) {
    var record = toRecord(data);
    var body = BODIES[type];
    var lines = [];
    if (!body) {
      lines.push("【" + displayName(type) + "】");
      Object.keys(record).forEach(function (key) {
        lines.push(key + "：" + (valueOf(record, key) || "未填写"));
      });
    } else {
      lines.push(body[0]);
      body[1].forEach(function (entry) {
        var label = entry[0];
        var value = valueOf(record, entry[1]);
        var kind = entry[2] || "line";
        if (kind === "customAmount") {
          if (valueOf(record, "investmentAmount") === "custom") lines.push(label + "：" + (value || "未填写"));
        } else if (kind === "block") {
          lines.push(label + "：", value || "未填写");
        } else if (kind === "blockNone") {
          lines.push(label + "：", value || "无");
        } else if (kind === "hours") {
          lines.push(label + "：" + (value ? value + "小时" : "未填写"));
        } else if (kind === "role") {
          lines.push(label + "：" + (value ? ROLE_NAMES[value] || value : "未填写"));
        } else {
          lines.push(label + "：" + (value || "未填写"));
        }
      });
      if (type === "applicant") {
        var resume = valueOf(record, "resume");
        lines.push("", resume ? "简历/作品集：已上传文件（" + resume + "）" : "未上传简历");
      }
      if (type === "university") {
        var proposal = valueOf(record, "proposal");
        lines.push(proposal ? "合作意向书：已上传文件（" + proposal + "）" : "未上传文件");
      }
    }
    lines.push("", "提交时间：" + submitTime(date));
    return lines.join("\n").trim();
  }

  function buildParameters(type, data, date) {
    var c = config() || {};
    var record = toRecord(data);
    var name = displayName(type);
    var parameters = {
      to_email: c.recipientEmail,
      from_name: FROM_NAME,
      subject: "【" + name + "】新的表单提交",
      message: buildMessage(type, record, date),
      reply_to: valueOf(record, "email") || c.recipientEmail,
      form_type: name,
      submit_time: submitTime(date)
    };
    Object.keys(record).forEach(function (key) {
      parameters[key] = record[key];
    });
    return parameters;
  }

  function send(type, data) {
    return Promise.resolve().then(function () {
      if (!init()) throw new Error("EmailJS 未正确配置，无法发送邮件");
      var c = config();
      var templateId = c.templates && c.templates[type];
      if (!present(templateId)) throw new Error("表单类型 " + type + " 的邮件模板未配置");
      var parameters = buildParameters(type, data);
      return Promise.resolve()
        .then(function () { return window.emailjs.send(c.serviceId, templateId, parameters); })
        .then(function (response) {
          if (response && response.status === 200) return { success: true, message: "邮件发送成功" };
          throw new Error("邮件发送失败: " + (response ? response.status : "无响应"));
        }, function (error) {
          var reason = (error && (error.text || error.message)) || "未知错误";
          throw new Error("邮件发送失败: " + reason);
        });
    });
  }

  window.EmailSender = {
    init: init,
    checkConfig: checkConfig,
    send: send,
    buildParameters: buildParameters,
    buildMessage: buildMessage,
    displayName: displayName,
    submitTime: submitTime
  };
})();
