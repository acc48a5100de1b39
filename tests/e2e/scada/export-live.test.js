// The wall's exports while it runs on a live source (the real quorvex-server
// polling the meter simulator), checked from the downloaded files: the PDF's
// extracted text names the source and the time of the sample on the cards
// (and its age once the meter is unreachable), the spreadsheet read back
// carries the source and the sample time beside the readings and a history
// sheet of the stored samples, in both languages; a history the server does
// not give is a clear error, not a file. The first pages are rendered to PNG
// under test-results/scada/ to be looked at.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { startRoomMeter } = require('../helpers/meter-simulator.js');
const { openScadaSite, openWall, wallState, download, pdfFirstPage } = require('./support.js');

const XLSX = require(path.resolve(__dirname, '../../../app-dist/assets/vendor/xlsx/xlsx.full.min.js'));

const PDF_BUTTON = '.export-btn:has(.fa-file-pdf)';
const SHEET_BUTTON = '.export-btn:has(.fa-file-excel)';
const CARD_IDS = ['temp', 'ammonia', 'salinity', 'alkalinity', 'oxygen', 'ph'];
// A time as the page writes it (zh-CN): "2027/1/2 08:30:05".
const SHOWN_TIME = '\\d{4}/\\d{1,2}/\\d{1,2} \\d{2}:\\d{2}:\\d{2}';

const LANGUAGES = [
  {
    name: 'Chinese',
    english: false,
    source: '数据来源: 1号配电室 / Modbus TCP 遥测 | 采样周期: 每1秒',
    sampleTime: '采样时间: ',
    stale: (time) => new RegExp(`采样时间: ${time}（数据已过期，\\d+ 秒前）`),
    lost: '通信中断: 1号配电室',
    sheets: ['电力遥测', '24小时历史'],
    heads: [
      '数据来源',
      '采样时间',
      '三相电压 (V)',
      '频率 (Hz)',
      '功率因数',
      '谐波 THD (%)',
      '三相不平衡度 (%)',
      '线缆温度 (°C)',
    ],
    historyHeads: [
      '数据来源',
      '时段起始',
      '样本数',
      '三相电压 均值 (V)',
      '频率 均值 (Hz)',
      '功率因数 均值',
      '谐波 THD 均值 (%)',
      '三相不平衡度 均值 (%)',
      '线缆温度 均值 (°C)',
    ],
    historyError: ['错误', '遥测历史读取失败，请稍后重试'],
  },
  {
    name: 'English',
    english: true,
    source: 'Data source: 1号配电室 / Modbus TCP telemetry | Sampling: every 1 s',
    sampleTime: 'Sample time: ',
    stale: (time) => new RegExp(`Sample time: ${time} \\(Data stale, \\d+ s ago\\)`),
    lost: 'Communication lost: 1号配电室',
    sheets: ['Power data', '24 h history'],
    heads: [
      'Data source',
      'Sample time',
      'Voltage (V)',
      'Frequency (Hz)',
      'Power factor',
      'THD (%)',
      'Unbalance (%)',
      'Cable temp. (°C)',
    ],
    historyHeads: [
      'Data source',
      'Period start',
      'Samples',
      'Voltage mean (V)',
      'Frequency mean (Hz)',
      'Power factor mean',
      'THD mean (%)',
      'Unbalance mean (%)',
      'Cable temp. mean (°C)',
    ],
    historyError: ['Error', 'The stored telemetry could not be read. Please try again.'],
  },
];

function pdfText(file) {
  return execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
}

// "2027/1/2 08:30:05" (local time) as whole seconds since 1970.
function shownSeconds(text) {
  const date = new Date(text);
  assert.ok(Number.isFinite(date.getTime()), `not a time: ${text}`);
  return date.getTime() / 1000;
}

// The time of the sample on the cards, in whole seconds, and the card texts.
async function cardsNow(page) {
  return page.evaluate((ids) => {
    const at = Date.parse(window.SCADALive.current.latest.at);
    return { at: Math.floor(at / 1000), values: ids.map((id) => document.getElementById(id + '-value').textContent) };
  }, CARD_IDS);
}

// The number of samples the server holds for room-1 (all of them: this server's data is minutes old).
async function storedSamples(site, member) {
  const query = new URLSearchParams({
    source: 'room-1',
    from: '2000-01-01T00:00:00Z',
    to: new Date().toISOString(),
    points: '1',
  });
  const response = await fetch(`${site.server.origin}/api/telemetry/history?${query}`, {
    headers: { Authorization: `Bearer ${member.token}` },
  });
  assert.equal(response.status, 200);
  const answer = await response.json();
  return answer.buckets.reduce((sum, bucket) => sum + bucket.samples, 0);
}

async function openLiveWall(site, member, english) {
  const page = await openWall(site, { member, english });
  await page.waitForFunction(() => window.SCADALive.current && window.SCADALive.current.latest);
  // The export buttons sit in the result area, which an analysis opens.
  await page.click('#analyze-btn');
  await page.waitForFunction(() => window.waterMonitorInstance.requestStates.analyze === 'completed');
  return page;
}

test('SCADA exports of a live source', async (t) => {
  const { meter, serverArgs } = await startRoomMeter('park');
  const site = await openScadaSite({ serverArgs });
  t.after(async () => {
    await site.close();
    await meter.stop();
  });
  const member = await site.newMember();

  for (const language of LANGUAGES) {
    await t.test(`${language.name} PDF: the source and the time of the sample on the cards`, async () => {
      const page = await openLiveWall(site, member, language.english);
      const before = await cardsNow(page);
      const file = await download(page, PDF_BUTTON);
      const after = await cardsNow(page);
      const text = pdfText(file);
      assert.ok(text.includes(language.source), text);
      const found = new RegExp(`${language.sampleTime}(${SHOWN_TIME})`).exec(text);
      assert.ok(found, 'a sample time line');
      // A sample comes every second: the one in the file is one the cards showed meanwhile.
      const at = shownSeconds(found[1]);
      assert.ok(at >= before.at && at <= after.at, `${found[1]} between the cards' samples`);
      // The meter's values hold still: the rows are the cards'.
      assert.deepEqual(after.values, before.values);
      for (const value of before.values) assert.match(text, new RegExp(`\\s${value.replace('.', '\\.')}\\s`));
      // The source's line also heads the trend chart's page.
      const pages = text.split('\f');
      assert.ok(pages.length >= 3, `${pages.length} pages`);
      assert.ok(pages.at(-2).includes(language.source), "the chart's page names the source");
      pdfFirstPage(file, `export-live-pdf-${language.english ? 'en' : 'zh'}-page1`);
      assert.deepEqual(page.pageErrors, []);
      await page.close();
    });

    await t.test(
      `${language.name} spreadsheet: source and sample time beside the readings; stored history`,
      async () => {
        const page = await openLiveWall(site, member, language.english);
        const storedBefore = await storedSamples(site, member);
        const before = await cardsNow(page);
        const file = await download(page, SHEET_BUTTON);
        const after = await cardsNow(page);
        const storedAfter = await storedSamples(site, member);
        const book = XLSX.read(fs.readFileSync(file), { type: 'buffer' });
        assert.deepEqual(book.SheetNames, language.sheets);

        const sheet = book.Sheets[language.sheets[0]];
        const rows = XLSX.utils.sheet_to_json(sheet, { header: 1 });
        assert.deepEqual(rows[0], language.heads);
        assert.equal(rows.length, 2);
        assert.equal(rows[1][0], '1号配电室');
        assert.match(rows[1][1], new RegExp(`^${SHOWN_TIME}$`));
        const at = shownSeconds(rows[1][1]);
        assert.ok(at >= before.at && at <= after.at, `${rows[1][1]} between the cards' samples`);
        assert.deepEqual(rows[1].slice(2), before.values.map(Number));
        // Texts as text and readings as numbers; nothing a spreadsheet would evaluate.
        assert.deepEqual(
          ['A2', 'B2', 'C2', 'H2'].map((cell) => sheet[cell].t),
          ['s', 's', 'n', 'n'],
        );

        const historySheet = book.Sheets[language.sheets[1]];
        const history = XLSX.utils.sheet_to_json(historySheet, { header: 1 });
        assert.deepEqual(history[0], language.historyHeads);
        const periods = history.slice(1);
        assert.ok(periods.length >= 1, 'at least the period now');
        // Five-minute periods on the clock's marks, oldest first.
        const starts = periods.map((row) => shownSeconds(row[1]));
        assert.ok(
          starts.every((start, i) => start % 300 === 0 && (i === 0 || start > starts[i - 1])),
          periods.map((row) => row[1]).join(', '),
        );
        assert.ok(starts.at(-1) <= after.at, 'no period after the export');
        // Every stored sample of the day is counted in exactly one period.
        const counted = periods.reduce((sum, row) => sum + row[2], 0);
        assert.ok(counted >= storedBefore && counted <= storedAfter, `${counted} of ${storedBefore}–${storedAfter}`);
        for (const row of periods) {
          assert.equal(row[0], '1号配电室');
          assert.deepEqual(row.slice(3), before.values.map(Number), "a steady meter's means are its readings");
        }
        assert.ok(
          Object.keys(historySheet)
            .filter((key) => !key.startsWith('!'))
            .every((key) => !historySheet[key].f),
          'no formula cells',
        );
        assert.deepEqual(page.pageErrors, []);
        await page.close();
      },
    );

    await t.test(`${language.name} spreadsheet without the stored history: an error, no file`, async () => {
      const page = await openLiveWall(site, member, language.english);
      await page.route('**/api/telemetry/history?*', (route) =>
        route.fulfill({ status: 503, contentType: 'application/json', body: '{"error":"database busy"}' }),
      );
      const downloads = page.downloads.length;
      await page.click(SHEET_BUTTON);
      await page.waitForSelector('#alert-modal.active');
      const state = await page.evaluate(wallState);
      assert.deepEqual([state.modalTitle, state.modalText.trim()], language.historyError);
      assert.equal(page.downloads.length, downloads);
      await page.close();
    });
  }

  await t.test('an unreachable meter: the PDF gives the last sample with its age, and the alarm', async () => {
    await meter.command('refuse');
    for (const language of LANGUAGES) {
      const page = await openLiveWall(site, member, language.english);
      await page.waitForSelector('#temp-card.is-stale', { timeout: 20000 });
      const last = await page.evaluate(() =>
        window.SCADAUtils.formatDateTime(new Date(window.SCADALive.current.latest.at)),
      );
      const file = await download(page, PDF_BUTTON);
      const text = pdfText(file);
      assert.match(text, language.stale(last.replace(/\//g, '\\/')));
      assert.ok(text.replace(/\s+/g, '').includes(language.lost.replace(/\s+/g, '')), 'the open alarm');
      pdfFirstPage(file, `export-live-stale-pdf-${language.english ? 'en' : 'zh'}-page1`);
      await page.close();
    }
  });
});
