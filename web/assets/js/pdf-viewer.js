// The contact pages' brochure viewer: an overlay that shows the company
// brochure (/assets/files/澄岳_AI.pdf) one page at a time with PDF.js
// (window.pdfjsLib, loaded before this script from the page set, opened with
// isEvalSupported false). Buttons, arrow keys and the wheel (one turn per
// 300 ms) change pages; Escape, the close button or a click beside the box
// closes it. Publishes openPDFViewer, closePDFViewer, prevPDFPage, nextPDFPage.
(function () {
  "use strict";

  var english = (document.documentElement.getAttribute("lang") || "").indexOf("en") === 0;
  var T = english
    ? {
        unavailable: "PDF viewer failed to load. Please refresh the page.",
        title: "Kavel Tech - Company Introduction", loading: "Loading PDF...", previous: "Previous", next: "Next",
        failed: "PDF loading failed", hint: "Please check file path or network.", path: "Path", close: "Close"
      }
    : {
        unavailable: "PDF查看器加载失败，请刷新页面重试",
        title: "Kavel Tech - 公司介绍", loading: "正在加载PDF...", previous: "上一页", next: "下一页",
        failed: "PDF加载失败", hint: "请检查文件路径或网络连接", path: "路径", close: "关闭"
      };
  var WHEEL_INTERVAL_MS = 300;
  var RESIZE_DELAY_MS = 300;
  var FILE_NAME = "澄岳_AI.pdf";

  function assetFolder() {
    var path = location.pathname;
    if (path.indexOf("/pages/en/") !== -1) return "../../assets/";
    if (path.indexOf("/pages/") !== -1 || path.indexOf("/en/") !== -1 || english) return "../assets/";
    return "assets/";
  }

  var documentPath = assetFolder() + "files/" + encodeURIComponent(FILE_NAME);
  var workerPath = assetFolder() + "vendor/pdfjs/pdf.worker.min.js";

  var state = { pdf: null, page: 1, count: 0, lastWheel: 0, resizeTimer: null, overlay: null, task: null };

  function byId(id) {
    return document.getElementById(id);
  }

  function make(tag, attributes, text) {
    var element = document.createElement(tag);
    Object.keys(attributes || {}).forEach(function (name) { element.setAttribute(name, attributes[name]); });
    if (text !== undefined) element.textContent = text;
    return element;
  }

  function buildOverlay() {
    var overlay = make("div", { id: "pdf-viewer-overlay", class: "pdf-viewer-overlay", role: "dialog", "aria-modal": "true", "aria-label": T.title });
    var box = make("div", { class: "pdf-viewer-container" });
    var header = make("div", { class: "pdf-viewer-header" });
    header.appendChild(make("h3", {}, T.title));
    var close = make("button", { type: "button", class: "pdf-viewer-close", "aria-label": T.close }, "×");
    close.addEventListener("click", closePDFViewer);
    header.appendChild(close);
    var content = make("div", { id: "pdf-viewer-content", class: "pdf-viewer-content" });
    content.appendChild(make("div", { id: "pdf-loading", class: "pdf-loading" }, T.loading));
    content.appendChild(make("canvas", { id: "pdf-canvas" }));
    var controls = make("div", { class: "pdf-viewer-controls" });
    var previous = make("button", { type: "button", id: "pdf-prev", disabled: "" }, T.previous);
    previous.addEventListener("click", prevPDFPage);
    var label = make("span", { class: "pdf-page-label" });
    label.appendChild(make("span", { id: "current-page" }, "1"));
    label.appendChild(document.createTextNode(" / "));
    label.appendChild(make("span", { id: "total-pages" }, "0"));
    var next = make("button", { type: "button", id: "pdf-next", disabled: "" }, T.next);
    next.addEventListener("click", nextPDFPage);
    controls.appendChild(previous);
    controls.appendChild(label);
    controls.appendChild(next);
    box.appendChild(header);
    box.appendChild(content);
    box.appendChild(controls);
    overlay.appendChild(box);
    overlay.addEventListener("click", function (event) {
      if (event.target === overlay) closePDFViewer();
    });
    overlay.addEventListener("wheel", onWheel, { passive: false });
    return overlay;
  }

  function onKey(event) {
    if (event.key === "Escape") {
      closePDFViewer();
    } else if (event.key === "ArrowLeft") {
      event.preventDefault();
      prevPDFPage();
    } else if (event.key === "ArrowRight") {
      event.preventDefault();
      nextPDFPage();
    }
  }

  function onWheel(event) {
    event.preventDefault();
    var now = Date.now();
    if (now - state.lastWheel < WHEEL_INTERVAL_MS) return;
    state.lastWheel = now;
    if (event.deltaY > 0) nextPDFPage();
    else if (event.deltaY < 0) prevPDFPage();
  }

  function onResize() {
    if (state.resizeTimer) return;
    state.resizeTimer = setTimeout(function () {
      state.resizeTimer = null;
      if (state.pdf) renderPage(state.page);
    }, RESIZE_DELAY_MS);
  }

  function showFailure(error) {
    var loading = byId("pdf-loading");
    var canvas = /** @type {HTMLCanvasElement} */ (byId("pdf-canvas"));
    if (!loading) return;
    if (canvas) canvas.style.display = "none";
    loading.style.display = "";
    loading.textContent = "";
    loading.className = "pdf-loading pdf-error";
    loading.appendChild(make("p", { class: "pdf-error-title" }, "❌ " + T.failed));
    loading.appendChild(make("p", {}, (error && error.message) || T.hint));
    loading.appendChild(make("p", { class: "pdf-error-path" }, T.path + ": " + documentPath));
    var close = make("button", { type: "button", class: "pdf-error-close" }, T.close);
    close.addEventListener("click", closePDFViewer);
    loading.appendChild(close);
  }

  function updateButtons() {
    var previous = /** @type {HTMLButtonElement} */ (byId("pdf-prev"));
    var next = /** @type {HTMLButtonElement} */ (byId("pdf-next"));
    if (previous) previous.disabled = state.page <= 1;
    if (next) next.disabled = state.page >= state.count;
  }

  function renderPage(number) {
    if (!state.pdf || number < 1 || number > state.count) return Promise.resolve();
    var pdf = state.pdf;
    // The page number moves at once, so quick key presses each count.
    state.page = number;
    byId("current-page").textContent = String(number);
    updateButtons();
    return pdf.getPage(number).then(function (page) {
      if (state.page !== number) return;
      if (state.pdf !== pdf) return;
      var content = byId("pdf-viewer-content");
      var canvas = /** @type {HTMLCanvasElement} */ (byId("pdf-canvas"));
      if (!content || !canvas) return;
      var natural = page.getViewport({ scale: 1 });
      var scale = Math.min(content.clientWidth / natural.width, content.clientHeight / natural.height);
      if (!(scale > 0)) scale = 1;
      var viewport = page.getViewport({ scale: scale });
      var ratio = window.devicePixelRatio || 1;
      canvas.width = Math.floor(viewport.width * ratio);
      canvas.height = Math.floor(viewport.height * ratio);
      canvas.style.width = Math.floor(viewport.width) + "px";
      canvas.style.height = Math.floor(viewport.height) + "px";
      if (state.task) state.task.cancel();
      var context = canvas.getContext("2d");
      state.task = page.render({
        canvasContext: context,
        viewport: viewport,
        transform: ratio !== 1 ? [ratio, 0, 0, ratio, 0, 0] : null
      });
      return state.task.promise.then(function () { state.task = null; });
    }).catch(function (error) {
      if (error && error.name === "RenderingCancelledException") return;
      console.error("PDF 页面渲染失败：", error);
    });
  }

  function open(path) {
    return window.pdfjsLib.getDocument({ url: path, isEvalSupported: false }).promise;
  }

  function loadDocument() {
    var loading = byId("pdf-loading");
    var canvas = /** @type {HTMLCanvasElement} */ (byId("pdf-canvas"));
    loading.style.display = "";
    canvas.style.display = "none";
    var opening;
    try {
      opening = open(documentPath);
    } catch (error) {
      opening = open("/" + documentPath.replace(/^(\.\.\/)+/, ""));
    }
    return opening.then(function (pdf) {
      if (!state.overlay) return;
      state.pdf = pdf;
      state.count = pdf.numPages;
      byId("total-pages").textContent = String(pdf.numPages);
      loading.style.display = "none";
      canvas.style.display = "";
      return renderPage(1);
    }, function (error) {
      console.error("PDF 加载失败：", error);
      showFailure(error);
    });
  }

  function openPDFViewer() {
    if (typeof window.pdfjsLib === "undefined" || !window.pdfjsLib) {
      window.alert(T.unavailable);
      return;
    }
    if (state.overlay) return;
    var options = window.pdfjsLib.GlobalWorkerOptions;
    if (options && !options.workerSrc) options.workerSrc = workerPath;
    state.overlay = buildOverlay();
    document.body.appendChild(state.overlay);
    document.body.classList.add("pdf-viewer-open");
    document.body.style.overflow = "hidden";
    document.addEventListener("keydown", onKey);
    window.addEventListener("resize", onResize);
    return loadDocument();
  }

  function closePDFViewer() {
    if (state.overlay) state.overlay.remove();
    state.overlay = null;
    document.removeEventListener("keydown", onKey);
    window.removeEventListener("resize", onResize);
    clearTimeout(state.resizeTimer);
    state.resizeTimer = null;
    document.body.classList.remove("pdf-viewer-open");
    document.body.style.overflow = "";
    if (state.task) state.task.cancel();
    state.task = null;
    if (state.pdf && typeof state.pdf.destroy === "function") state.pdf.destroy();
    state.pdf = null;
    state.page = 1;
    state.count = 0;
  }

  function prevPDFPage() {
    if (state.page > 1) return renderPage(state.page - 1);
  }

  function nextPDFPage() {
    if (state.page < state.count) return renderPage(state.page + 1);
  }

  window.openPDFViewer = openPDFViewer;
  window.closePDFViewer = closePDFViewer;
  window.prevPDFPage = prevPDFPage;
  window.nextPDFPage = nextPDFPage;
})();
