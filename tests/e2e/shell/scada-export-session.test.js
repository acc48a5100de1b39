// The SCADA wall's exports in the real shell window: the PDF report and the
// spreadsheet, made in the page and handed over through blob: links, land as
// files in the user's download folder (here a Chinese-named one, recorded as
// XDG_DOWNLOAD_DIR the way xdg-user-dirs does) under the names the page
// suggested, and the files themselves hold what the wall showed.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { openShell } = require('../helpers/webkit');
const { startProductionServer } = require('./production-server');
const { pdfFirstPage } = require('../scada/support');
const { PAGES, registerMember, waitInPage, framesDrawn, storeSession } = require('./session-support');

const XLSX = require(path.resolve(__dirname, '../../../app-dist/assets/vendor/xlsx/xlsx.full.min.js'));

const SCADA_PAGE = PAGES + 'real_time_electricity_scada/real_time_electricity_SCADA.html?from=app';
const FOLDER_NAME = '下载';
const SHOTS = path.resolve(__dirname, '../../../test-results/shell');

let site;

before(async () => {
  site = await startProductionServer();
});

after(async () => {
  if (site) await site.stop();
});

// A HOME whose user-dirs.dirs names the download folder; the folder itself is left for the shell to make.
function homeWithDownloadFolder() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-export-home-'));
  const config = path.join(home, 'config');
  fs.mkdirSync(config);
  fs.writeFileSync(path.join(config, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="$HOME/${FOLDER_NAME}"\n`);
  return {
    home,
    folder: path.join(home, FOLDER_NAME),
    remove: () => fs.rmSync(home, { recursive: true, force: true }),
  };
}

// Records the file names the page's libraries suggest: jsPDF dispatches a click
// on a detached link, SheetJS clicks one it has put into the page.
function recordSuggestedNames() {
  window.suggestedNames = [];
  const remember = (link) => {
    if (link.download) window.suggestedNames.push(link.download);
  };
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    remember(this);
    return click.call(this);
  };
  const dispatch = EventTarget.prototype.dispatchEvent;
  HTMLAnchorElement.prototype.dispatchEvent = function (event) {
    if (event.type === 'click') remember(this);
    return dispatch.call(this, event);
  };
}

function readWhole(file) {
  try {
    return fs.readFileSync(file);
  } catch {
    return null;
  }
}

// The shell reserves the file empty and WebKit then writes it: a PDF is whole
// once it ends with its end-of-file mark, a spreadsheet once it reads back.
function wholePdf(file) {
  const bytes = readWhole(file);
  return bytes && /%%EOF\s*$/.test(bytes.subarray(-32).toString('latin1')) ? bytes : null;
}

function wholeSpreadsheet(file) {
  const bytes = readWhole(file);
  if (!bytes || bytes.length === 0) return null;
  try {
    return XLSX.read(bytes, { type: 'buffer' });
  } catch {
    return null;
  }
}

// The shell tells the user in a notice over the page, and in its log, where the file went.
async function toldWhereItWent(shell, name, folder) {
  const notice = `Downloaded “${name}” to ${folder}`;
  await shell.waitFor(`the notice "${notice}"`, () => shell.log().includes(notice));
}

function cardValues() {
  return ['temp', 'ammonia', 'salinity', 'alkalinity', 'oxygen', 'ph'].map((id) =>
    document.getElementById(id + '-value').textContent.trim(),
  );
}

test("the wall's PDF and spreadsheet land in the download folder under their suggested names", async (t) => {
  const member = await registerMember(site, 'export');
  const downloads = homeWithDownloadFolder();
  let shell = null;
  // The shell goes first: its HOME is removed only once it has ended.
  t.after(async () => {
    try {
      if (shell) await shell.close();
    } finally {
      downloads.remove();
    }
  });

  shell = await openShell({ home: downloads.home });
  await storeSession(shell, member);
  const alerts = [];
  await shell.navigate(SCADA_PAGE);
  await waitInPage(
    shell,
    'the wall with its first sample',
    `
    return document.readyState === "complete" && !!window.waterMonitorInstance &&
      document.getElementById("temp-value").textContent.trim() !== "--";`,
    alerts,
  );

  // The export buttons sit under the analysis.
  await shell.click(await shell.find('#analyze-btn'));
  await waitInPage(
    shell,
    'the analysis',
    `return window.waterMonitorInstance.requestStates.analyze === "completed";`,
    alerts,
  );
  // The 30 s beat is stopped so that the cards hold still while the files are compared with them.
  await shell.execute(`clearInterval(window.waterMonitorInstance.dataFetchInterval); (${recordSuggestedNames})();`);
  const values = await shell.execute(`return (${cardValues})();`);

  await shell.click(await shell.find(".export-btn[onclick^='exportToPDF']"));
  const [pdfName] = await shell.waitFor("the PDF's suggested name", () =>
    shell.probe('return window.suggestedNames.length === 1 && window.suggestedNames;'),
  );
  assert.match(pdfName, /^电能质量SCADA报告_\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.pdf$/);
  const pdfFile = path.join(downloads.folder, pdfName);
  await shell.waitFor(`${pdfFile} written whole`, () => wholePdf(pdfFile));
  const text = execFileSync('pdftotext', ['-layout', pdfFile, '-'], { encoding: 'utf8' });
  assert.match(text, /配电网 SCADA 电能质量监控报告/, 'the Chinese title is text in the PDF');
  assert.match(
    text,
    new RegExp(`三相电压\\s+${values[0].replace('.', '\\.')}\\s+V\\s+198-242 V`),
    'the voltage row as shown',
  );
  assert.match(text, /功率因数\s+\d\.\d\d\s+-\s+≥0\.90/, "the power factor row with its '-' unit");
  await toldWhereItWent(shell, pdfName, downloads.folder);
  pdfFirstPage(pdfFile, 'scada-export-pdf-page1', SHOTS);
  await framesDrawn(shell, 20);
  await shell.windowScreenshot('scada-export-pdf-notice-1280x800');

  await shell.click(await shell.find(".export-btn[onclick^='exportToExcel']"));
  const names = await shell.waitFor("the spreadsheet's suggested name", () =>
    shell.probe('return window.suggestedNames.length === 2 && window.suggestedNames;'),
  );
  const sheetName = names[1];
  assert.match(sheetName, /^电能质量SCADA数据_\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.xlsx$/);
  const sheetFile = path.join(downloads.folder, sheetName);
  const book = await shell.waitFor(`${sheetFile} written whole`, () => wholeSpreadsheet(sheetFile));
  assert.deepEqual(book.SheetNames, ['电力遥测', '24小时历史']);
  const rows = XLSX.utils.sheet_to_json(book.Sheets['电力遥测'], { header: 1 });
  assert.equal(rows.length, 2, 'a header row and one data row');
  assert.deepEqual(rows[0], [
    '时间',
    '三相电压 (V)',
    '频率 (Hz)',
    '功率因数',
    '谐波 THD (%)',
    '三相不平衡度 (%)',
    '线缆温度 (°C)',
  ]);
  // Numbers stored as numbers, the units in the head.
  assert.deepEqual(rows[1].slice(1), values.map(Number));

  await toldWhereItWent(shell, sheetName, downloads.folder);
  assert.deepEqual(
    fs.readdirSync(downloads.folder).sort(),
    [pdfName, sheetName].sort(),
    'the two files and nothing else (no partial or numbered copies)',
  );
  assert.deepEqual(alerts, []);
  await framesDrawn(shell, 20);
  await shell.windowScreenshot('scada-export-sheet-notice-1280x800');
});
