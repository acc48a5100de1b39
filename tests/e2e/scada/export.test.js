// The wall's exports in Chromium, checked from the downloaded files: the PDF's
// extracted text (title, head, six rows with the card texts and units, the open
// alarms, the AI analysis on screen), its trend chart picture and its first page
// rendered to PNG (test-results/scada/), the spreadsheet read back with the page
// set's own SheetJS (numbers as numbers, units in the head, the 24-point
// history); file names with the local time; the WeChat notice and a missing library.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { openScadaSite, openWall, wallState, download, pdfFirstPage } = require('./support.js');

const XLSX = require(path.resolve(__dirname, '../../../app-dist/assets/vendor/xlsx/xlsx.full.min.js'));

// A file name stamped with the local time: "…_2027-01-02_08-30-05.pdf".
const STAMPED = (prefix, extension) =>
  new RegExp('^' + prefix + '\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}\\.' + extension + '$');

async function openResultArea(page) {
  await page.click('#analyze-btn');
  await page.waitForFunction(() => window.waterMonitorInstance.requestStates.analyze === 'completed');
}

function cardValues(page) {
  return page.evaluate(() =>
    ['temp', 'ammonia', 'salinity', 'alkalinity', 'oxygen', 'ph'].map(
      (id) => document.getElementById(id + '-value').textContent,
    ),
  );
}

test('SCADA exports', async (t) => {
  const site = await openScadaSite();
  t.after(() => site.close());
  const member = await site.newMember();

  await t.test('Chinese PDF: title, head and six rows with the card texts; page 1 rendered', async () => {
    const page = await openWall(site, { member });
    await openResultArea(page);
    const values = await cardValues(page);
    const file = await download(page, '.export-btn:has(.fa-file-pdf)');
    assert.match(path.basename(file), STAMPED('电能质量SCADA报告_', 'pdf'));
    const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
    assert.match(text, /配电网 SCADA 电能质量监控报告/);
    assert.match(text, /生成时间: \d{4}\/\d{1,2}\/\d{1,2} \d{2}:\d{2}:\d{2}/);
    assert.match(text, /参数\s+数值\s+单位\s+参考范围/);
    // The simulator's report claims no source and no sample time.
    assert.doesNotMatch(text, /数据来源|采样时间/);
    const rows = [
      ['三相电压', values[0], 'V', '198-242 V'],
      ['频率', values[1], 'Hz', '49.8-50.2 Hz'],
      ['功率因数', values[2], '-', '≥0.90'],
      ['谐波 THD', values[3], '%', '≤5%'],
      ['三相不平衡度', values[4], '%', '≤2%'],
      ['线缆温度', values[5], '°C', '≤70°C'],
    ];
    for (const row of rows) {
      const pattern = new RegExp(row.map((cell) => cell.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('\\s+'));
      assert.match(text, pattern, row.join(' | '));
    }
    assert.match(values[1], /^\d+\.\d{2}$/, 'the frequency keeps its two decimals');
    // The open alarms and the AI analysis as on screen, as text; the trend chart as a picture.
    const screen = await page.evaluate(() => ({
      alarms: [...document.querySelectorAll('#alert-list .alert-item:not(.alert-info) .alert-message')].map((node) =>
        node.textContent.trim(),
      ),
      analysis: document.getElementById('result-content').innerText.trim(),
    }));
    const flat = text.replace(/\s+/g, '');
    assert.match(text, /当前告警/);
    for (const alarm of screen.alarms) assert.ok(flat.includes(alarm.replace(/\s+/g, '')), alarm);
    if (screen.alarms.length === 0) assert.match(text, /无告警/);
    assert.match(text, /AI 分析/);
    assert.ok(screen.analysis.length > 10);
    assert.ok(flat.includes(screen.analysis.replace(/\s+/g, '')), 'the analysis is in the PDF as text');
    const images = execFileSync('pdfimages', ['-list', file], { encoding: 'utf8' }).trim().split('\n').slice(2);
    assert.ok(images.length >= 1, 'the trend chart is in the PDF as a picture');
    const fonts = execFileSync('pdffonts', [file], { encoding: 'utf8' });
    assert.match(fonts, /ScadaSC|scada/i, 'the CJK font is embedded');
    assert.ok(fs.statSync(pdfFirstPage(file, 'export-pdf-zh-page1')).size > 1000);
    await page.close();
  });

  await t.test('Chinese spreadsheet: header row, one data row, sheet name', async () => {
    const page = await openWall(site, { member });
    await openResultArea(page);
    const values = await cardValues(page);
    const file = await download(page, '.export-btn:has(.fa-file-excel)');
    assert.match(path.basename(file), STAMPED('电能质量SCADA数据_', 'xlsx'));
    const book = XLSX.read(fs.readFileSync(file), { type: 'buffer' });
    assert.deepEqual(book.SheetNames, ['电力遥测', '24小时历史']);
    const rows = XLSX.utils.sheet_to_json(book.Sheets['电力遥测'], { header: 1 });
    assert.equal(rows.length, 2);
    const heads = [
      '时间',
      '三相电压 (V)',
      '频率 (Hz)',
      '功率因数',
      '谐波 THD (%)',
      '三相不平衡度 (%)',
      '线缆温度 (°C)',
    ];
    assert.deepEqual(rows[0], heads);
    assert.match(rows[1][0], /^\d{4}\/\d{1,2}\/\d{1,2} \d{2}:\d{2}:\d{2}$/);
    // Numbers stored as numbers, the units in the head.
    assert.deepEqual(rows[1].slice(1), values.map(Number));
    const cell = book.Sheets['电力遥测'].B2;
    assert.equal(cell.t, 'n');
    const history = XLSX.utils.sheet_to_json(book.Sheets['24小时历史'], { header: 1 });
    const shown = await page.evaluate(() => window.waterMonitorInstance.historyData);
    assert.deepEqual(history[0], heads);
    assert.equal(history.length - 1, shown.timestamps.length);
    assert.ok(shown.timestamps.length >= 1 && shown.timestamps.length <= 24);
    assert.deepEqual(
      history.slice(1).map((row) => row[0]),
      shown.timestamps,
    );
    assert.deepEqual(history[1].slice(1), [
      shown.temperature[0],
      shown.ammonia[0],
      shown.salinity[0],
      shown.alkalinity[0],
      shown.oxygen[0],
      shown.ph[0],
    ]);
    assert.ok(history.slice(1).every((row) => row.slice(1).every((value) => typeof value === 'number')));
    await page.close();
  });

  await t.test('English exports: file names, texts, sheet name', async () => {
    const page = await openWall(site, { member, english: true });
    await openResultArea(page);
    const pdf = await download(page, '.export-btn:has(.fa-file-pdf)');
    assert.match(path.basename(pdf), STAMPED('pq_scada_report_', 'pdf'));
    const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
    assert.match(text, /Distribution grid SCADA \/ PQ report/);
    assert.match(text, /Parameter\s+Value\s+Unit\s+Reference/);
    assert.match(text, /Power factor\s+\d\.\d\d\s+-\s+≥0\.90/);
    pdfFirstPage(pdf, 'export-pdf-en-page1');
    const sheet = await download(page, '.export-btn:has(.fa-file-excel)');
    assert.match(path.basename(sheet), STAMPED('pq_scada_data_', 'xlsx'));
    const book = XLSX.read(fs.readFileSync(sheet), { type: 'buffer' });
    assert.deepEqual(book.SheetNames, ['Power data', '24 h history']);
    const header = XLSX.utils.sheet_to_json(book.Sheets['Power data'], { header: 1 })[0];
    assert.deepEqual(header, [
      'Time',
      'Voltage (V)',
      'Frequency (Hz)',
      'Power factor',
      'THD (%)',
      'Unbalance (%)',
      'Cable temp. (°C)',
    ]);
    await page.close();
  });

  await t.test('WeChat browser and a missing library: a notice instead of a file', async () => {
    const page = await openWall(site, { member });
    let downloads = 0;
    page.on('download', () => {
      downloads += 1;
    });
    await page.evaluate(() =>
      Object.defineProperty(navigator, 'userAgent', { value: navigator.userAgent + ' MicroMessenger/8.0' }),
    );
    await page.evaluate(() => window.exportToPDF());
    let state = await page.evaluate(wallState);
    assert.equal(state.modalTitle, '提示');
    assert.match(state.modalText, /^微信内置浏览器无法直接下载 PDF\/Excel。/);
    await page.reload();
    await page.waitForFunction(() => window.waterMonitorInstance);
    await page.evaluate(() => {
      window.XLSX = undefined;
      window.exportToExcel();
    });
    state = await page.evaluate(wallState);
    assert.deepEqual([state.modalTitle, state.modalText.trim()], ['错误', 'Excel导出库未加载，请刷新页面重试']);
    await page.evaluate(() => {
      window.jspdf = undefined;
      return window.exportToPDF();
    });
    state = await page.evaluate(wallState);
    assert.deepEqual([state.modalTitle, state.modalText.trim()], ['错误', 'PDF导出库未加载，请刷新页面重试']);
    assert.equal(downloads, 0);
    await page.close();
  });
});
