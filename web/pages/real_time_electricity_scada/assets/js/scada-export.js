/*
 * SCADAExport: the wall's PDF report (jsPDF with its table plug-in: the card
 * values, the open alarms, the AI analysis on screen and the trend chart) and
 * its spreadsheet (SheetJS: the readings as numbers with the units in the
 * head, and a sheet of the 24-point history), handed to the browser or the
 * desktop window as downloads named with the local time. The PDF embeds a cut-down
 * CJK font from ../fonts/ so that the Chinese texts render in any viewer.
 * Publishes the globals exportToPDF() and exportToExcel() the markup calls.
 *
 * When the wall runs on a live source (SCADALive.current), both files say
 * where the numbers came from: the PDF names the source and the time of the
 * sample on the cards (and its age while the link is lost); the spreadsheet
 * has the source and sample time beside the readings, and its history sheet
 * holds the source's stored samples of the last 24 hours in 5-minute periods.
 * With the simulator running, the files are as they always were.
 *
 * Load after scada-config.js and scada-utils.js; uses jspdf (with autoTable),
 * XLSX and SCADALive, looked up at click time.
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
    (document.currentScript && /** @type {HTMLScriptElement} */ (document.currentScript).src) || location.href).href;

  // The history sheet of a live source: 24 hours in 288 periods of 5 minutes.
  const LIVE_HISTORY = { seconds: 24 * 3600, periods: 288 };

  let fontBinary = null;

  // The live source behind the cards, or null while the wall's simulator runs.
  function liveWall() {
    return (window.SCADALive && window.SCADALive.current) || null;
  }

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

  // A file name's time: the local time a person reads, "2027-01-02_08-30-05".
  function fileStamp(date) {
    const two = function (n) { return String(n).padStart(2, '0'); };
    return date.getFullYear() + '-' + two(date.getMonth() + 1) + '-' + two(date.getDate()) + '_' +
      two(date.getHours()) + '-' + two(date.getMinutes()) + '-' + two(date.getSeconds());
  }

  // The AI analysis and advice on screen, as the reader sees them (empty when none).
  function aiTexts() {
    return ['result-content', 'analysis-content', 'suggestion-content'].map(function (id) {
      const body = document.getElementById(id);
      const shown = body && !body.closest('.hidden');
      return shown ? (body.innerText || body.textContent || '').trim() : '';
    }).filter(Boolean);
  }

  // The open alarms of the alarm list, "time message" each (the "all normal" line is none).
  function openAlarms() {
    return Array.from(document.querySelectorAll('#alert-list .alert-item:not(.alert-info)')).map(function (item) {
      const part = function (name) {
        const node = item.querySelector('.' + name);
        return node ? node.textContent.trim() : '';
      };
      return (part('alert-time') + ' ' + part('alert-message')).trim();
    });
  }

  const PAGE = { left: 20, width: 257, bottom: 195, line: 5.2 };

  // "采样时间: 2027/1/2 08:30:05", with the sample's age while the link is lost.
  function sampleTimeLine(facts) {
    if (!facts.sampleAt) return T('采样时间: --（尚无采样）', 'Sample time: -- (no sample yet)');
    const time = utils.formatDateTime(facts.sampleAt);
    if (facts.online) return T('采样时间: ', 'Sample time: ') + time;
    return T('采样时间: ' + time + '（数据已过期，' + facts.age + '）', 'Sample time: ' + time + ' (Data stale, ' + facts.age + ')');
  }

  // A live source's two lines under the generation time; returns where the table starts.
  function writeSourceLines(doc, facts) {
    doc.setFontSize(10);
    doc.text(facts.sourceLine, PAGE.left, 36);
    doc.text(sampleTimeLine(facts), PAGE.left, 42);
    return 48;
  }

  // Writes a titled block of wrapped lines from `y`, on new pages as needed; returns the next y.
  function writeBlock(doc, title, paragraphs, y) {
    let at = y;
    const room = function (height) {
      if (at + height <= PAGE.bottom) return;
      doc.addPage();
      at = 20;
    };
    room(12);
    doc.setFontSize(12);
    doc.text(title, PAGE.left, at);
    at += 7;
    doc.setFontSize(10);
    paragraphs.forEach(function (paragraph) {
      doc.splitTextToSize(paragraph, PAGE.width).forEach(function (line) {
        room(PAGE.line);
        doc.text(line, PAGE.left, at);
        at += PAGE.line;
      });
      at += 2;
    });
    return at + 4;
  }

  // The 24-hour trend chart as drawn on the wall, on a page of its own (under
  // the source's line when the wall is live).
  function addTrendChart(doc, facts) {
    const canvas = /** @type {HTMLCanvasElement} */ (document.getElementById('trend-chart'));
    if (!canvas || !canvas.width || !canvas.height) return false;
    let picture;
    try {
      picture = canvas.toDataURL('image/png');
    } catch (error) {
      return false;
    }
    doc.addPage();
    doc.setFontSize(12);
    doc.text(T('24小时电力参数趋势（归一化评分）', '24-hour trend (normalised scores)'), PAGE.left, 20);
    let top = 26;
    if (facts) {
      doc.setFontSize(10);
      doc.text(facts.sourceLine, PAGE.left, 27);
      top = 32;
    }
    const width = PAGE.width;
    const height = Math.min(160, width * canvas.height / canvas.width);
    // The wall's chart is drawn on a dark page: it goes on a dark panel here too.
    doc.setFillColor(13, 43, 69);
    doc.rect(PAGE.left, top, width, height, 'F');
    doc.addImage(picture, 'PNG', PAGE.left, top, width, height);
    return true;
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
    const live = liveWall();
    const facts = live ? live.exportFacts() : null;
    doc.autoTable({
      startY: facts ? writeSourceLines(doc, facts) : 40,
      margin: { left: 20, right: 20 },
      head: [[T('参数', 'Parameter'), T('数值', 'Value'), T('单位', 'Unit'), T('参考范围', 'Reference')]],
      body: pdfRows(),
      styles: { font: PDF_FONT.family, fontStyle: 'normal', fontSize: 10 },
      headStyles: { font: PDF_FONT.family, fontStyle: 'normal' },
    });
    let y = (doc.lastAutoTable && doc.lastAutoTable.finalY ? doc.lastAutoTable.finalY : 90) + 10;
    const alarms = openAlarms();
    y = writeBlock(doc, T('当前告警', 'Open alarms'), alarms.length ? alarms : [T('无告警', 'No alarms')], y);
    const analysis = aiTexts();
    // The trend chart takes a page of its own, so where this block ends is not needed.
    writeBlock(doc, T('AI 分析', 'AI analysis'),
      analysis.length ? analysis : [T('（尚未进行 AI 分析）', '(no AI analysis yet)')], y);
    addTrendChart(doc, facts);
    const name = T('电能质量SCADA报告_', 'pq_scada_report_') + fileStamp(new Date()) + '.pdf';
    doc.save(name);
    return name;
  }

  // A column's head carries its unit, so that its cells are plain numbers.
  function columnHeads() {
    return [T('时间', 'Time')].concat(KEYS.map(function (key) {
      const unit = config.paramUnits[key];
      return names()[key] + (unit ? ' (' + unit + ')' : '');
    }));
  }

  // A reading as a number for the sheet; a reading not yet there is an empty cell.
  function cellNumber(value) {
    const number = parseFloat(value);
    return Number.isFinite(number) ? number : null;
  }

  function sheetRows() {
    const shown = cardTexts();
    const row = [utils.formatDateTime(new Date())].concat(shown.map(cellNumber));
    return [columnHeads(), row];
  }

  // Live: the source and the time of the sample beside the readings.
  function liveSheetRows(facts) {
    const heads = [T('数据来源', 'Data source'), T('采样时间', 'Sample time')].concat(columnHeads().slice(1));
    const time = facts.sampleAt ? utils.formatDateTime(facts.sampleAt) : null;
    return [heads, [facts.sourceName, time].concat(cardTexts().map(cellNumber))];
  }

  // Live: the source's stored periods, each with its start, its number of
  // samples and the mean of each quantity.
  function liveHistoryRows(facts, periods) {
    const heads = [T('数据来源', 'Data source'), T('时段起始', 'Period start'), T('样本数', 'Samples')].concat(
      KEYS.map(function (key) {
        const unit = config.paramUnits[key];
        return names()[key] + T(' 均值', ' mean') + (unit ? ' (' + unit + ')' : '');
      }));
    return [heads].concat(periods.map(function (period) {
      return [facts.sourceName, utils.formatDateTime(period.at), period.samples].concat(KEYS.map(function (key) {
        return cellNumber(period.means[key]);
      }));
    }));
  }

  // The wall's history (up to 24 points), oldest first.
  function historyRows() {
    const monitor = window.waterMonitorInstance;
    const history = monitor && monitor.historyData;
    const rows = [columnHeads()];
    if (!history || !Array.isArray(history.timestamps)) return rows;
    history.timestamps.forEach(function (time, i) {
      rows.push([time].concat(KEYS.map(function (key) {
        return cellNumber(history[key] ? history[key][i] : null);
      })));
    });
    return rows;
  }

  async function exportToExcel() {
    if (refusedByWeChat()) return null;
    const XLSX = window.XLSX;
    if (!XLSX || !XLSX.utils || typeof XLSX.writeFile !== 'function') {
      utils.showModal(T('错误', 'Error'), T('Excel导出库未加载，请刷新页面重试', 'Excel library not loaded.'));
      return null;
    }
    const live = liveWall();
    let rows = sheetRows();
    let history = historyRows();
    if (live) {
      // The cards' sample is taken before the history is asked for, so that
      // a sample arriving meanwhile cannot mix into the first sheet.
      const facts = live.exportFacts();
      rows = liveSheetRows(facts);
      try {
        history = liveHistoryRows(facts, await live.storedHistory(LIVE_HISTORY.seconds, LIVE_HISTORY.periods));
      } catch (error) {
        console.error('遥测历史读取失败:', error);
        utils.showModal(T('错误', 'Error'), T('遥测历史读取失败，请稍后重试', 'The stored telemetry could not be read. Please try again.'));
        return null;
      }
    }
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(rows), T('电力遥测', 'Power data'));
    XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(history), T('24小时历史', '24 h history'));
    const name = T('电能质量SCADA数据_', 'pq_scada_data_') + fileStamp(new Date()) + '.xlsx';
    XLSX.writeFile(book, name);
    return name;
  }

  window.SCADAExport = {
    exportToPDF: exportToPDF, exportToExcel: exportToExcel, pdfRows: pdfRows, sheetRows: sheetRows,
    historyRows: historyRows, fileStamp: fileStamp,
  };
  window.exportToPDF = exportToPDF;
  window.exportToExcel = exportToExcel;
})();
