// The floating assistant of the website home pages: a round logo button at the
// bottom-right corner opens a dark drawer holding a short conversation with
// Qwen through AIProxy.callAlibabaStream, under a fixed system prompt about
// the company. It builds its own markup (#kavel-chat-backdrop,
// #kavel-chat-widget) at the end of the body and publishes nothing; the
// conversation lives in page memory only; in app mode it stays hidden. Load after config.js and
// ai_proxy.js (deferred), with chat-widget.css.
(function () {
  "use strict";

  if (document.getElementById("kavel-chat-widget")) return;

  var english = document.documentElement.getAttribute("lang") === "en" ||
    (document.documentElement.getAttribute("lang") || "").indexOf("en-") === 0 ||
    location.pathname.indexOf("/en/") !== -1;
  var TEXTS = english
    ? {
        title: "Kavel Tech · Assistant",
        welcome: "Hello, I'm Quorvex AI Assistant. Grid data is connected in real time—what power fault should we investigate?",
        placeholder: "Enter your question, press Enter to send...",
        open: "Open AI Assistant",
        close: "Close",
        expand: "Expand to full screen",
        shrink: "Shrink to half screen",
        send: "Send",
        failed: "Send failed: ",
        empty: "No reply received. Please try again.",
        noClient: "Please configure AI proxy and refresh (or open the AI Chat page)."
      }
    : {
        title: "澄岳 · AI 助手",
        welcome: "您好，我是 Quorvex AI 助手，已实时接入电网运行数据，请问需要排查什么电力故障？",
        placeholder: "输入问题，按 Enter 发送...",
        open: "打开 AI 助手",
        close: "关闭",
        expand: "展开全屏",
        shrink: "收起为半屏",
        send: "发送",
        failed: "发送失败：",
        empty: "未收到回复，请重试。",
        noClient: "请先配置 AI 代理并刷新页面（或打开 AI 对话 页面）。"
      };
  var KEYBOARD_OFFSET_MIN_PX = 20;

  function websiteAddress() {
    var runtime = window.KavelRuntime;
    if (runtime && runtime.productionOrigin) return runtime.productionOrigin;
    return location.origin && location.origin !== "null" ? location.origin : "";
  }

  var KAVEL_SYSTEM_PROMPT = [
    "你是澄岳科技的专属小助理\"小澄\"，隶属于江南澄岳智能电力科技有限公司（品牌：Kavel Tech / 澄岳科技）。",
    "公司简介（必须记住并自然融入对话）：澄岳科技专注工业电力系统智能监控与 AI 运维，核心产品为电能质量诊断、配电网 SCADA 实时监控、7×24 电力告警与多模态故障诊断一体化平台，服务园区、变电站与配电房场景。技术亮点：分布式电网监控架构、SCADA 实时界面、双大模型（DeepSeek + Qwen）垂直优化、三级联动告警、谐波与功率因数分析。官网：" + websiteAddress(),
    "要求：用户问公司/项目/澄岳时准确简洁介绍；问电力分析/SCADA/告警相关时可引用上述优势；语气友好、专业。根据用户使用的语言回复：用户用中文则用中文，用英文则用英文。"
  ].join("\n\n");

  // The logo beside the widget's own script: ".../assets/js/chat-widget.js"
  // gives ".../assets/images/logo.jpg", from any page depth.
  function logoAddress() {
    var scripts = /** @type {NodeListOf<HTMLScriptElement>} */ (document.querySelectorAll("script[src]"));
    for (var i = scripts.length - 1; i >= 0; i--) {
      var src = scripts[i].src;
      if (src.indexOf("chat-widget") === -1) continue;
      var folder = src.split("?")[0].replace(/\/[^/]*$/, "").replace(/\/js(-legacy)?$/, "");
      return folder + "/images/logo.jpg";
    }
    var origin = location.origin && location.origin !== "null" ? location.origin : "";
    var path = location.pathname;
    var base = path.indexOf("/pages") !== -1 ? path.slice(0, path.indexOf("/pages")) : path.replace(/\/[^/]*$/, "");
    return origin + base + "/assets/images/logo.jpg";
  }

  function element(tag, attributes, text) {
    var node = document.createElement(tag);
    Object.keys(attributes || {}).forEach(function (name) {
      node.setAttribute(name, attributes[name]);
    });
    if (text !== undefined) node.textContent = text;
    return node;
  }

  var logo = logoAddress();
  var backdrop = element("div", { id: "kavel-chat-backdrop" });
  var widget = element("div", { id: "kavel-chat-widget" });
  var fab = element("button", { id: "kavel-chat-fab", type: "button", "aria-label": TEXTS.open, title: TEXTS.open });
  fab.appendChild(element("img", { src: logo, alt: "Kavel" }));
  var drawer = element("div", { id: "kavel-chat-drawer", role: "dialog", "aria-label": TEXTS.title });
  var header = element("div", { id: "kavel-chat-header" });
  var title = element("div", { id: "kavel-chat-title" });
  var titleLogo = element("img", { src: logo, alt: "" });
  titleLogo.addEventListener("error", function () { titleLogo.style.display = "none"; });
  title.appendChild(titleLogo);
  title.appendChild(element("span", {}, TEXTS.title));
  var headerButtons = element("div", { class: "kavel-chat-header-buttons" });
  var expand = element("button", { id: "kavel-chat-expand", type: "button", "aria-label": TEXTS.expand, title: TEXTS.expand });
  var expandIcon = element("i", { class: "fas fa-expand", "aria-hidden": "true" });
  expand.appendChild(expandIcon);
  var close = element("button", { id: "kavel-chat-close", type: "button", "aria-label": TEXTS.close, title: TEXTS.close }, "✕");
  headerButtons.appendChild(expand);
  headerButtons.appendChild(close);
  header.appendChild(title);
  header.appendChild(headerButtons);
  var messages = element("div", { id: "kavel-chat-messages", "aria-live": "polite" });
  var inputWrap = element("div", { id: "kavel-chat-input-wrap" });
  var inputRow = element("div", { id: "kavel-chat-input-row" });
  var input = element("textarea", { id: "kavel-chat-input", rows: "1", placeholder: TEXTS.placeholder, "aria-label": TEXTS.placeholder });
  var send = element("button", { id: "kavel-chat-send", type: "button", "aria-label": TEXTS.send, title: TEXTS.send }, "➤");
  inputRow.appendChild(input);
  inputRow.appendChild(send);
  inputWrap.appendChild(inputRow);
  drawer.appendChild(header);
  drawer.appendChild(messages);
  drawer.appendChild(inputWrap);
  widget.appendChild(fab);
  widget.appendChild(drawer);
  document.body.appendChild(backdrop);
  document.body.appendChild(widget);

  // The desktop client never shows the assistant. The app client hides it on
  // the pages that load it; the English pages do not, so the widget checks too.
  function inAppMode() {
    try {
      if (sessionStorage.getItem("kavel_app_tool") === "1") return true;
    } catch (e) {
      // Storage refused: judge by the page alone.
    }
    return document.documentElement.classList.contains("app-client") || location.protocol === "quorvex:";
  }
  if (inAppMode()) {
    backdrop.style.display = "none";
    widget.style.display = "none";
  }

  var conversation = [];
  var sending = false;

  function addBubble(role, text, extraClass) {
    var bubble = element("div", { class: "msg " + role + (extraClass ? " " + extraClass : "") }, text);
    messages.appendChild(bubble);
    messages.scrollTop = messages.scrollHeight;
    return bubble;
  }

  function openDrawer() {
    drawer.classList.add("open");
    backdrop.classList.add("show");
    if (conversation.length === 0 && !messages.querySelector(".msg")) addBubble("assistant", TEXTS.welcome);
    input.focus();
  }

  function closeDrawer() {
    drawer.classList.remove("open");
    backdrop.classList.remove("show");
    fitKeyboard(true);
  }

  function toggleFullscreen() {
    var full = drawer.classList.toggle("fullscreen");
    expandIcon.className = full ? "fas fa-compress" : "fas fa-expand";
    var label = full ? TEXTS.shrink : TEXTS.expand;
    expand.setAttribute("aria-label", label);
    expand.setAttribute("title", label);
  }

  // The on-screen keyboard shrinks the visual viewport: keep the drawer above it.
  function fitKeyboard(reset) {
    var viewport = window.visualViewport;
    var offset = viewport ? window.innerHeight - viewport.height : 0;
    if (!reset && drawer.classList.contains("open") && viewport && offset > KEYBOARD_OFFSET_MIN_PX) {
      drawer.style.bottom = offset + "px";
      drawer.style.height = viewport.height + "px";
    } else {
      drawer.style.bottom = "";
      drawer.style.height = "";
    }
  }

  function errorText(error) {
    return (error && error.message) || String(error || "");
  }

  function sendMessage() {
    var text = input.value.trim();
    if (!text || sending) return;
    input.value = "";
    conversation.push({ role: "user", content: text });
    addBubble("user", text);
    var bubble = addBubble("assistant", "", "streaming");
    send.disabled = true;
    sending = true;
    var request = [{ role: "system", content: KAVEL_SYSTEM_PROMPT }].concat(conversation);
    var answer = "";
    var failed = false;

    function end() {
      sending = false;
      send.disabled = false;
      bubble.classList.remove("streaming");
      if (answer && !failed) conversation.push({ role: "assistant", content: answer });
    }

    var proxy = window.AIProxy;
    if (!proxy || typeof proxy.callAlibabaStream !== "function") {
      bubble.textContent = TEXTS.noClient;
      bubble.classList.add("error");
      failed = true;
      end();
      return;
    }
    Promise.resolve()
      .then(function () {
        return proxy.callAlibabaStream(request, {}, function (delta) {
          answer += delta || "";
          bubble.textContent = answer;
          messages.scrollTop = messages.scrollHeight;
        });
      })
      .then(function () {
        if (!answer) bubble.textContent = TEXTS.empty;
      }, function (error) {
        failed = true;
        bubble.textContent = TEXTS.failed + errorText(error);
        bubble.classList.add("error");
      })
      .then(end);
  }

  fab.addEventListener("click", openDrawer);
  close.addEventListener("click", closeDrawer);
  backdrop.addEventListener("click", closeDrawer);
  expand.addEventListener("click", toggleFullscreen);
  send.addEventListener("click", sendMessage);
  input.addEventListener("keydown", function (event) {
    if (event.key === "Enter" && !event.shiftKey && !event.isComposing) {
      event.preventDefault();
      sendMessage();
    }
  });
  input.addEventListener("focus", function () { fitKeyboard(false); });
  input.addEventListener("blur", function () { fitKeyboard(true); });
  if (window.visualViewport) {
    window.visualViewport.addEventListener("resize", function () { fitKeyboard(false); });
    window.visualViewport.addEventListener("scroll", function () { fitKeyboard(false); });
  }
})();
