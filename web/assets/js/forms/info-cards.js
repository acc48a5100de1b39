// The contact page's four request cards (investor, careers, university,
// visit): builds them into #root in place of the loading indicator, opens and
// closes them, checks them on submit (KavelFormChecks) and delivers them:
// by e-mail (EmailSender) when the e-mail service is configured, otherwise
// three cards post to the server's form endpoints. Typed data is kept on every
// failure; only success resets a card. Texts follow the document language.
// Load after form-checks.js and email-sender.js. Publishes window.KavelInfoCards.
(function () {
  "use strict";

  var english = (document.documentElement.getAttribute("lang") || "").indexOf("en") === 0;
  var T = english
    ? {
        submitting: "Submitting...",
        configError: "Email config error. See console for details.",
        failed: "Submit failed: ",
        network: "Network error. Please check connection and retry.",
        failedBlank: "Submit failed. Please try again later.",
        initFailed: "❌ Initialization failed",
        reload: "Reload page",
        choose: "Please choose"
      }
    : {
        submitting: "提交中...",
        configError: "邮件发送配置错误，请检查控制台查看详细信息",
        failed: "提交失败: ",
        network: "网络连接失败，请检查网络后重试",
        failedBlank: "提交失败，请稍后重试",
        initFailed: "❌ 初始化失败",
        reload: "刷新页面",
        choose: "请选择"
      };

  function pick(zh, en) {
    return english ? en : zh;
  }

  // Choices: [value, Chinese label, English label].
  var AMOUNTS = [["50", "50万", "500K CNY"], ["50-100", "50-100万", "500K-1M CNY"], ["100-300", "100-300万", "1M-3M CNY"],
    ["300-500", "300-500万", "3M-5M CNY"], ["500+", "500万以上", "5M+ CNY"], ["custom", "自定义金额", "Custom amount"]];
  var POSITIONS = [["ai-aquaculture", "AI配电运维技术专家", "AI distribution O&M specialist"],
    ["ai-water-analysis", "AI电能质量分析工程师", "AI power-quality analysis engineer"],
    ["ai-agriculture", "AI智慧配电产品经理", "AI smart-distribution product manager"],
    ["prompt-engineer", "提示词工程师（电力领域）", "Prompt engineer (power)"],
    ["ai-data-analyst", "AI数据分析师（电力遥测）", "AI data analyst (power telemetry)"],
    ["ai-marketing", "AI营销运营（能源科技）", "AI marketing (energy tech)"],
    ["ai-content", "AI内容创作（电力科普）", "AI content creator (power education)"],
    ["ai-sales", "AI销售顾问（电力设备）", "AI sales consultant (power equipment)"]];
  var AI_TOOLS = [["chatgpt", "ChatGPT", "ChatGPT"], ["claude", "Claude", "Claude"], ["midjourney", "Midjourney", "Midjourney"],
    ["stable-diffusion", "Stable Diffusion", "Stable Diffusion"], ["dall-e", "DALL-E", "DALL-E"],
    ["copilot", "GitHub Copilot", "GitHub Copilot"], ["cursor", "Cursor AI", "Cursor AI"], ["notion-ai", "Notion AI", "Notion AI"],
    ["perplexity", "Perplexity", "Perplexity"], ["gemini", "Google Gemini", "Google Gemini"], ["other", "其他工具", "Other tools"]];
  var COOPERATION = [["research", "科研项目合作", "Research projects"], ["talent-training", "人才培养合作", "Talent training"],
    ["internship", "实习基地建设", "Internship base"], ["course-development", "课程开发合作", "Course development"],
    ["joint-lab", "联合实验室建设", "Joint laboratory"], ["industry-education", "产教融合项目", "Industry-education programme"],
    ["other", "其他合作形式", "Other cooperation"]];
  var VISITS = [["campus-visit", "校园参观学习", "Campus study visit"], ["open-day", "开放日参观", "Open day"],
    ["summer-camp", "暑期夏令营", "Summer camp"], ["internship-visit", "实习参观", "Internship visit"],
    ["career-guidance", "职业规划指导", "Career guidance"], ["tech-workshop", "技术工作坊", "Tech workshop"],
    ["ai-demo", "AI配电SCADA演示", "AI distribution SCADA demo"], ["custom", "定制化参观活动", "Custom visit"]];

  // Fields: [name, kind, Chinese label, English label, required, extra].
  var CARDS = [
    {
      type: "investor", className: "investor-card", emoji: "💼",
      title: pick("投资人登记", "Investor Registration"),
      description: pick("Kavel Tech正在寻找志同道合的投资伙伴", "Kavel Tech is looking for like-minded investment partners"),
      badge: pick("AI领域投资", "AI investment"),
      button: pick("提交投资意向", "Submit investment interest"),
      success: pick("投资人信息提交成功！我们将为您匹配优质的AI天使轮项目", "Submitted successfully! We will match you with quality AI angel projects."),
      fields: [
        ["name", "text", "姓名", "Name", true], ["company", "text", "公司名称", "Company", false],
        ["phone", "tel", "联系电话", "Phone", true], ["email", "email", "电子邮箱", "Email", true],
        ["investmentAmount", "select", "投资金额", "Investment amount", true, { choices: AMOUNTS, prompt: pick("请选择投资金额", "Choose an amount") }],
        ["customAmount", "number", "自定义金额（万元）", "Custom amount (10K CNY)", false, { hidden: true, min: "0" }],
        ["notes", "textarea", "想法/备注", "Ideas / notes", false, { rows: 3 }]
      ]
    },
    {
      type: "applicant", className: "applicant-card", emoji: "🤖", endpoint: "/api/applicant/submit", body: "multipart",
      title: pick("招聘信息", "Careers"),
      description: pick("我们不看重学历！我们看重使用各种AI工具的能力。", "We don't care about degrees. We care about how well you use AI tools."),
      badge: pick("AI人才招募", "AI talent wanted"),
      button: pick("🚀🚀 提交我的AI作品", "🚀🚀 Submit my AI work"),
      success: pick("申请提交成功！我们会尽快联系您，期待看到您的AI作品！", "Submitted! We will contact you soon. Looking forward to your AI work!"),
      fields: [
        ["name", "text", "姓名", "Name", true], ["phone", "tel", "联系电话", "Phone", true],
        ["email", "email", "电子邮箱", "Email", true],
        ["position", "select", "应聘职位", "Position", true, { choices: POSITIONS, prompt: pick("请选择应聘职位", "Choose a position") }],
        ["aiTools", "select", "擅长的AI工具", "AI tools you master", true, { choices: AI_TOOLS, prompt: pick("请选择擅长的AI工具", "Choose an AI tool") }],
        ["expectedSalary", "text", "期望薪资", "Expected salary", false],
        ["resume", "file", "简历/作品集（PDF或图片，10MB以内）", "Résumé / portfolio (PDF or image, up to 10 MB)", false, { accept: ".pdf,.png,.jpg,.jpeg" }],
        ["introduction", "textarea", "AI工具使用心得与作品介绍", "Your AI experience and work", true, { rows: 3 }]
      ]
    },
    {
      type: "university", className: "university-card", emoji: "🎓", endpoint: "/api/university/submit", body: "multipart",
      title: pick("校企合作申请", "University cooperation"),
      description: pick("诚邀高校与我们共建智慧配电人才与科研平台", "We invite universities to build smart-distribution talent and research with us"),
      badge: pick("大学+澄岳=智慧配电", "University + Kavel = smart distribution"),
      button: pick("提交合作申请", "Submit cooperation request"),
      success: pick("校企合作申请提交成功！我们将尽快与您联系，共同探讨合作事宜", "Submitted! We will contact you soon to discuss cooperation."),
      fields: [
        ["schoolName", "text", "学校名称", "School name", true], ["department", "text", "学院/系部", "Department", true],
        ["contactName", "text", "联系人姓名", "Contact name", true], ["position", "text", "联系人职务", "Contact's position", true],
        ["phone", "tel", "联系电话", "Phone", true], ["email", "email", "电子邮箱", "Email", true],
        ["cooperationType", "select", "合作类型", "Cooperation type", true, { choices: COOPERATION, prompt: pick("请选择合作类型", "Choose a type") }],
        ["cooperationIntent", "textarea", "合作意向描述", "Cooperation intent", true, { rows: 3 }],
        ["studentCount", "number", "预计参与学生人数", "Expected students", false, { min: "0" }],
        ["proposal", "file", "合作意向书（PDF、Word或图片，10MB以内）", "Proposal (PDF, Word or image, up to 10 MB)", false, { accept: ".pdf,.doc,.docx,.png,.jpg,.jpeg" }]
      ]
    },
    {
      type: "openDay", className: "open-day-card", emoji: "🏫", endpoint: "/api/open-day/submit", body: "json",
      title: pick("参观申请", "Visit application"),
      description: pick("欢迎学校组织学生走进配电房与监控中心", "Schools are welcome to bring students to our switch rooms and monitoring centre"),
      badge: pick("参观学习Kavel Tech", "Visit Kavel Tech"),
      button: pick("提交参观申请", "Submit visit request"),
      success: pick("开放日参观申请提交成功！我们将尽快与您确认参观安排", "Submitted! We will confirm your visit soon."),
      fields: [
        ["schoolName", "text", "学校/机构名称", "School / organisation", true], ["major", "text", "专业方向", "Major", false],
        ["contactName", "text", "联系人姓名", "Contact name", true], ["position", "text", "联系人职务", "Contact's position", true],
        ["phone", "tel", "联系电话", "Phone", true], ["email", "email", "电子邮箱", "Email", true],
        ["visitType", "select", "参观活动类型", "Visit type", true, { choices: VISITS, prompt: pick("请选择活动类型", "Choose a visit type") }],
        ["participantCount", "number", "预计参与人数", "Participants", true, { min: "1", max: "200" }],
        ["preferredDate", "date", "期望参观时间", "Preferred date", false, { minToday: true }],
        ["duration", "number", "活动时长（小时）", "Duration (hours)", false, { min: "1", max: "8" }],
        ["learningObjectives", "textarea", "学习目标与需求", "Learning objectives", true, { rows: 3 }],
        ["specialRequirements", "textarea", "特殊要求或备注", "Special requirements", false, { rows: 2 }]
      ]
    }
  ];

  function todayText(date) {
    var d = date || new Date();
    return d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0");
  }

  function make(tag, className, text) {
    var element = document.createElement(tag);
    if (className) element.className = className;
    if (text !== undefined) element.textContent = text;
    return element;
  }

  function buildField(card, field) {
    var name = field[0], kind = field[1], extra = field[5] || {};
    var group = make("div", "form-group");
    var id = card.type + "-" + name;
    var label = make("label", null, pick(field[2], field[3]));
    label.setAttribute("for", id);
    if (field[4]) label.appendChild(make("span", "required-mark", " *"));
    group.appendChild(label);
    var input;
    if (kind === "select") {
      input = make("select");
      var prompt = make("option", null, extra.prompt || T.choose);
      prompt.value = "";
      input.appendChild(prompt);
      extra.choices.forEach(function (choice) {
        var option = make("option", null, english ? choice[2] : choice[1]);
        option.value = choice[0];
        input.appendChild(option);
      });
    } else if (kind === "textarea") {
      input = make("textarea");
      input.rows = extra.rows || 3;
    } else {
      input = make("input");
      input.type = kind;
      if (extra.accept) input.accept = extra.accept;
      if (extra.min) input.min = extra.min;
      if (extra.max) input.max = extra.max;
      if (extra.minToday) input.min = todayText();
    }
    input.id = id;
    input.name = name;
    if (field[4]) input.setAttribute("aria-required", "true");
    group.appendChild(input);
    if (extra.hidden) group.hidden = true;
    return group;
  }

  // The card's text fields as a record (files left out).
  function recordOf(form) {
    var record = {};
    Array.prototype.forEach.call(form.elements, function (element) {
      if (!element.name || element.type === "file") return;
      record[element.name] = element.value;
    });
    return record;
  }

  function failureText(error) {
    var message = error && error.message;
    if (!message) return T.failedBlank;
    if (message.indexOf("Failed to fetch") !== -1 || message.indexOf("NetworkError") !== -1) return T.network;
    return T.failed + message;
  }

  function postToServer(card, form, values) {
    var init = { method: "POST" };
    if (card.body === "json") {
      init.headers = { "Content-Type": "application/json" };
      init.body = JSON.stringify(values);
    } else {
      init.body = new FormData(form);
    }
    return fetch(card.endpoint, init).then(function (response) {
      return response.text().then(function (body) {
        if (response.ok) return { success: true };
        var message = "";
        try {
          message = (JSON.parse(body) || {}).message || "";
        } catch (e) {
          message = "";
        }
        throw new Error(message || body || "HTTP " + response.status + ": " + response.statusText);
      });
    });
  }

  // Resolves true once delivered, false when stopped before trying (the
  // investor card without an e-mail service); rejects on failure.
  function deliver(card, form, values) {
    var sender = window.EmailSender;
    if (sender && sender.checkConfig()) {
      var data = card.body === "multipart" ? new FormData(form) : values;
      return sender.send(card.type, data).then(function () { return true; });
    }
    if (card.type === "investor") {
      if (!sender) console.error("EmailSender 未加载（email-sender.js）");
      window.alert(T.configError);
      return Promise.resolve(false);
    }
    return postToServer(card, form, values).then(function () { return true; });
  }

  function buildCard(card) {
    var element = make("div", "card " + card.className);
    var header = make("div", "card-header");
    header.setAttribute("role", "button");
    header.tabIndex = 0;
    var heading = make("div", "card-heading");
    heading.appendChild(make("h2", "card-title", card.title));
    heading.appendChild(make("p", "card-description", card.emoji + " " + card.description));
    header.appendChild(heading);
    header.appendChild(make("span", "card-badge", card.badge));
    var icon = make("span", "expand-icon", "▼");
    header.appendChild(icon);
    element.appendChild(header);

    var form = make("form", "card-form");
    form.noValidate = true;
    card.fields.forEach(function (field) { form.appendChild(buildField(card, field)); });
    var button = make("button", "submit-btn", card.button);
    button.type = "submit";
    form.appendChild(button);
    element.appendChild(form);

    function setExpanded(expanded) {
      element.classList.toggle("expanded", expanded);
      icon.textContent = expanded ? "▲" : "▼";
      header.setAttribute("aria-expanded", expanded ? "true" : "false");
    }
    header.addEventListener("click", function () { setExpanded(!element.classList.contains("expanded")); });
    header.addEventListener("keydown", function (event) {
      if (event.key === "Enter" || event.key === " ") {
        event.preventDefault();
        setExpanded(!element.classList.contains("expanded"));
      }
    });

    var customGroup = form.elements.customAmount ? form.elements.customAmount.parentNode : null;
    if (form.elements.investmentAmount && customGroup) {
      form.elements.investmentAmount.addEventListener("change", function () {
        customGroup.hidden = form.elements.investmentAmount.value !== "custom";
      });
    }

    Array.prototype.forEach.call(form.querySelectorAll('input[type="file"]'), function (input) {
      input.addEventListener("change", function () {
        var problem = window.KavelFormChecks.checkFile(card.type, input.files && input.files[0]);
        if (problem) {
          window.alert(problem);
          input.value = "";
        }
      });
    });

    form.addEventListener("submit", function (event) {
      event.preventDefault();
      var values = recordOf(form);
      var problem = window.KavelFormChecks.checkCard(card.type, values, english);
      if (problem) {
        window.alert(problem);
        return;
      }
      var label = button.textContent;
      button.disabled = true;
      button.textContent = T.submitting;
      deliver(card, form, values)
        .then(function (delivered) {
          if (!delivered) return;
          window.alert(card.success);
          form.reset();
          if (customGroup) customGroup.hidden = true;
          setExpanded(false);
        }, function (error) {
          window.alert(failureText(error));
        })
        .then(function () {
          button.disabled = false;
          button.textContent = label;
        });
    });
    return element;
  }

  function showInitFailure(root, error) {
    root.textContent = "";
    var box = make("div", "load-error");
    box.appendChild(make("h3", null, T.initFailed));
    box.appendChild(make("p", null, (error && error.message) || String(error)));
    var reload = make("button", "reload-btn", T.reload);
    reload.type = "button";
    reload.addEventListener("click", function () { location.reload(); });
    box.appendChild(reload);
    root.appendChild(box);
  }

  function render() {
    var root = document.getElementById("root");
    if (!root) return;
    try {
      var indicator = document.getElementById("loading-indicator");
      if (indicator) indicator.remove();
      var container = make("div", "cards-container");
      CARDS.forEach(function (card) { container.appendChild(buildCard(card)); });
      root.appendChild(container);
    } catch (error) {
      console.error("表单初始化失败：", error);
      showInitFailure(root, error);
    }
  }

  window.KavelInfoCards = { cards: CARDS, failureText: failureText, render: render };

  if (document.readyState === "complete") {
    render();
  } else if (document.readyState === "interactive") {
    setTimeout(render, 100);
  } else {
    document.addEventListener("DOMContentLoaded", render);
  }
})();
