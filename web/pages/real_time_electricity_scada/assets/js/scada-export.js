/*
 * SCADAExport: the wall's PDF report (jsPDF with its table plug-in) and its
 * spreadsheet (SheetJS), both made from the values shown on the cards, handed
 * to the browser or the desktop window as downloads. The PDF embeds a cut-down
 * CJK font from ../fonts/ so that the Chinese texts render in any viewer.
 * Publishes the globals exportToPDF() and exportToExcel() the markup calls.
 *
 * Load after scada-config.js and scada-utils.js; uses jspdf (with autoTable)
 * and XLSX, looked up at click time.
 */
(function () {
  'use strict';

  const config = window.SCADA_CONFIG;
  const utils = window.SCADAUtils;
  const T = (zh, en) => utils.text(zh, en);
  const KEYS = config.paramKeys;
  const VALUE_IDS = ['temp-value', 'ammonia-value', 'salinity-value', 'alkalinity-value', 'oxygen-value', 'ph-value'];
  const PDF_FONT = { file: 'scada-pdf-sc.ttf', family: 'ScadaSC' };
  // Resolved against this script's own address, so both language pages find it.
  const FONT_URL = new URL('../fonts/' + PDF_FONT.file,
    (document.currentScript && document.currentScript.src) || location.href).href;

  let fontBinary = null;

  function cardTexts() {
    return VALUE_IDS.map(function (id) {
      const element = document.getElementById(id);
      const text = element ? element.textContent.trim() : '';
      return text || '--';
    });
  }

  function names() {
    return utils.english ? config.paramNamesEn : config.paramNames;
  }

  // The WeChat in-app browser cannot save files: say so and stop.
  function refusedByWeChat() {
    if (!/MicroMessenger/i.test(navigator.userAgent || '')) return false;
    utils.showModal(T('提示', 'Notice'), T(
      '微信内置浏览器无法直接下载 PDF/Excel。请复制链接到 Safari / Chrome 打开，或使用电脑端导出。',
      'WeChat in-app browser cannot download PDF/Excel directly. Please open this page in Safari or Chrome, or use a desktop browser to export.'));
    return true;
  }

  async function loadFont() {
    if (fontBinary) return fontBinary;
    const response = await fetch(FONT_URL);
    if (!response.ok) throw new Error('HTTP ' + response.status);
    const bytes = new Uint8Array(await response.arrayBuffer());
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    fontBinary = binary;
    return binary;
  }

  function pdfRows() {
    const shown = cardTexts();
    const labels = utils.english ? config.paramRangeLabelsEn : config.paramRangeLabels;
    return KEYS.map(function (key, i) {
      return [names()[key], shown[i], config.paramUnits[key] || '-', labels[key]];
    });
  }

  async function exportToPDF() {
    if (refusedByWeChat()) return null;
    const library = window.jspdf && window.jspdf.jsPDF;
    if (!library) {
      utils.showModal(T('错误', 'Error'), T('PDF导出库未加载，请刷新页面重试', 'PDF library not loaded.'));
      return null;
    }
    const doc = new library({ orientation: 'landscape', unit: 'mm', format: 'a4' });
    if (typeof doc.autoTable !== 'function') {
      utils.showModal(T('错误', 'Error'), T('PDF表格插件未加载，请刷新页面重试', 'PDF table plugin not loaded.'));
      return null;
    }
    let font;
    try {
      font = await loadFont();
    } catch (error) {
      console.error('PDF 字体加载失败:', error);
      utils.showModal(T('错误', 'Error'), T('PDF 字体加载失败，请刷新页面重试', 'PDF font could not be loaded.'));
      return null;
    }
    doc.addFileToVFS(PDF_FONT.file, font);
    doc.addFont(PDF_FONT.file, PDF_FONT.family, 'normal');
    doc.setFont(PDF_FONT.family, 'normal');

    doc.setFontSize(16);
    doc.text(T('配电网 SCADA 电能质量监控报告', 'Distribution grid SCADA / PQ report'), 20, 20);
    doc.setFontSize(10);
    doc.text(T('生成时间: ', 'Generated: ') + utils.formatDateTime(new Date()), 20, 30);
    doc.autoTable({
      startY: 40,
      margin: { left: 20, right: 20 },
      head: [[T('参数', 'Parameter'), T('数值', 'Value'), T('单位', 'Unit'), T('参考范围', 'Reference')]],
      body: pdfRows(),
      styles: { font: PDF_FONT.family, fontStyle: 'normal', fontSize: 10 },
      headStyles: { font: PDF_FONT.family, fontStyle: 'normal' },
    });
    const name = T('电能质量SCADA报告_', 'pq_scada_report_') + Date.now() + '.pdf';
    doc.save(name);
    return name;
  }

  // Units as the spreadsheet writes them: a space before V and Hz, none for the
  // power factor, %, % and °C attached.
  const CELL_UNITS = { temperature: ' V', ammonia: ' Hz', salinity: '', alkalinity: '%', oxygen: '%', ph: '°C' };

  function sheetRows() {
    const shown = cardTexts();
    const header = [T('时间', 'Time')].concat(KEYS.map(function (key) { return names()[key]; }));
    const row = [utils.formatDateTime(new Date())].concat(KEYS.map(function (key, i) {
      return shown[i] + CELL_UNITS[key];
    }));
    return [header, row];
  }

  function exportToExcel() {
    if (refusedByWeChat()) return null;
    const XLSX = window.XLSX;
    if (!XLSX || !XLSX.utils || typeof XLSX.writeFile !== 'function') {
      utils.showModal(T('错误', 'Error'), T('Excel导出库未加载，请刷新页面重试', 'Excel library not loaded.'));
      return null;
    }
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(sheetRows()), T('电力遥测', 'Power data'));
    const name = T('电能质量SCADA数据_', 'pq_scada_data_') + Date.now() + '.xlsx';
    XLSX.writeFile(book, name);
    return name;
  }

  window.SCADAExport = { exportToPDF: exportToPDF, exportToExcel: exportToExcel, pdfRows: pdfRows, sheetRows: sheetRows };
  window.exportToPDF = exportToPDF;
  window.exportToExcel = exportToExcel;
})();
