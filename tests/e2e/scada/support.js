// What the SCADA browser tests share: the chat tests' site (the real
// quorvex-server with its proxy on fake upstreams, tabs that came through the
// launcher, members registered through the account service), plus the wall's
// own address, a wait for the first refresh, the wall's state as a user sees
// it and screenshots under test-results/scada/.
'use strict';

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { openChatSite } = require('../chat/support.js');

const ROOT = path.resolve(__dirname, '..', '..', '..');
const SHOTS = path.join(ROOT, 'test-results', 'scada');
const WALL = '/pages/real_time_electricity_scada/real_time_electricity_SCADA.html';
const EN_WALL = '/pages/en/en_real_time_electricity_SCADA.html';

const openScadaSite = openChatSite;

// A member's tab on the wall (Chinese unless `english`), once the first sample is on the cards.
async function openWall(site, { english = false, width = 1280, height = 800, query = '?from=app', member } = {}) {
  const user = member || (await site.newMember());
  const page = await site.newTab(user, { width, height });
  const downloads = [];
  page.on('download', (download) => downloads.push(download));
  page.downloads = downloads;
  await page.goto(site.url((english ? EN_WALL : WALL) + query));
  await page.waitForFunction(
    () => window.waterMonitorInstance && document.getElementById('temp-value').textContent !== '--',
  );
  return page;
}

function wallState() {
  const text = (id) => document.getElementById(id).textContent.trim();
  const monitor = window.waterMonitorInstance;
  return {
    clock: text('current-time'),
    values: ['temp', 'ammonia', 'salinity', 'alkalinity', 'oxygen', 'ph'].map((id) => text(id + '-value')),
    alertCount: text('alert-count'),
    alertMessages: [...document.querySelectorAll('#alert-list .alert-message')].map((e) => e.textContent),
    resultShown: !document.getElementById('result').classList.contains('hidden'),
    resultText: document.getElementById('result-content').innerText.trim(),
    modalOpen: document.getElementById('alert-modal').classList.contains('active'),
    modalTitle: document.querySelector('.alert-modal-header h3').textContent,
    modalText: document.getElementById('alert-modal-body').innerText,
    analyzeDisabled: document.getElementById('analyze-btn').disabled,
    suggestDisabled: document.getElementById('suggest-btn').disabled,
    busy: monitor ? monitor.aiBusy : null,
    states: monitor ? { ...monitor.requestStates } : null,
  };
}

async function screenshot(page, name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  const file = path.join(SHOTS, name + '.png');
  await page.screenshot({ path: file, fullPage: true });
  return file;
}

// Clicks `button` and saves the file the page hands over; resolves with its path.
async function download(page, button) {
  const [file] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
  const target = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-scada-export-')), file.suggestedFilename());
  await file.saveAs(target);
  return target;
}

// A PDF's first page as a PNG under test-results/scada/, to look at.
function pdfFirstPage(file, name, folder = SHOTS) {
  fs.mkdirSync(folder, { recursive: true });
  execFileSync('pdftoppm', ['-png', '-r', '60', '-f', '1', '-l', '1', '-singlefile', file, path.join(folder, name)]);
  return path.join(folder, name + '.png');
}

module.exports = { openScadaSite, openWall, wallState, screenshot, download, pdfFirstPage, WALL, EN_WALL, SHOTS };
