// The SCADA wall in the real shell window against the real product server:
// the launcher's "SCADA 监控" card opens the wall with live values, and an AI
// analysis streams in from the fake provider.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { openShell, START_URL } = require('../helpers/webkit');
const { startProductionServer } = require('./production-server');
const { PAGES, QWEN_ANSWER, registerMember, waitInPage, signInAndOpenLauncher } = require('./session-support');

let site;

before(async () => {
  site = await startProductionServer();
});

after(async () => {
  if (site) await site.stop();
});

const SCADA_PAGE = PAGES + 'real_time_electricity_scada/real_time_electricity_SCADA.html?from=app';

// The SCADA wall as shown: clock, the six card values, the analysis area.
function scadaScreen() {
  const monitor = window.waterMonitorInstance;
  const text = (id) => document.getElementById(id).textContent.trim();
  return {
    started: !!monitor,
    clock: text('current-time'),
    values: ['temp', 'ammonia', 'salinity', 'alkalinity', 'oxygen', 'ph'].map((id) => text(id + '-value')),
    charts: !!monitor && !!monitor.charts.trend && !!monitor.charts.bar && !!monitor.charts.pie,
    analysis: monitor ? monitor.requestStates.analyze : null,
    answer: document.getElementById('result-content').innerText.trim(),
  };
}

test('launcher, SCADA 监控: the wall with live values, then an AI analysis streamed', async (t) => {
  const member = await registerMember(site, 'scada');

  const shell = await openShell();
  t.after(() => shell.close());
  await signInAndOpenLauncher(shell, member, START_URL);

  const alerts = [];
  await shell.click(await shell.find('.app-launcher-card--scada'));
  const wall = await waitInPage(
    shell,
    'the SCADA wall with its first sample',
    `
    if (location.href !== "${SCADA_PAGE}" || document.readyState !== "complete") return null;
    const screen = (${scadaScreen})();
    return screen.started && screen.values.every((value) => value !== "--") && screen;`,
    alerts,
  );
  assert.deepEqual(alerts, [], 'a member meets no log-in gate');
  assert.match(wall.clock, /^\d\d:\d\d:\d\d$/);
  assert.ok(
    wall.values.every((value) => /^\d+\.\d+$/.test(value)),
    wall.values.join(' '),
  );
  assert.ok(wall.charts, 'the three charts are drawn in WebKit');
  await shell.screenshot('scada-wall-1280x800');

  // Pieces well apart, so that the wall has drawn one before the next comes,
  // however busy the machine is.
  await site.upstream.setScenario('normal:600');
  await shell.execute(`window.seenAnswers = [];
    new MutationObserver(() => window.seenAnswers.push(document.getElementById("result-content").innerText.trim()))
      .observe(document.getElementById("result-content"), { childList: true, subtree: true, characterData: true });`);
  await shell.click(await shell.find('#analyze-btn'));
  const done = await shell.waitFor('the streamed analysis', async () => {
    const screen = await shell.execute(`return (${scadaScreen})();`);
    return screen.analysis === 'completed' && screen;
  });
  await site.upstream.setScenario('');
  assert.equal(done.answer, QWEN_ANSWER);
  const seen = await shell.execute('return window.seenAnswers;');
  // A part of the answer showed before the whole of it (how many parts depends
  // on how the pieces were read on a busy machine: several can come in one read).
  const partial = [...new Set(seen)].filter(
    (text) => text !== '' && text !== QWEN_ANSWER && QWEN_ANSWER.startsWith(text),
  );
  assert.ok(partial.length >= 1, `the analysis filled in piece by piece (${JSON.stringify(seen)})`);

  await shell.execute("document.getElementById('result').scrollIntoView({ block: 'end' });");
  // The software renderer under Xvfb can be a few frames behind a large layout change: wait 20 frames.
  await shell.executeAsync(`const done = arguments[arguments.length - 1];
    let frames = 20;
    (function next() { if (--frames <= 0) done(true); else requestAnimationFrame(next); })();`);
  const shot = await shell.windowScreenshot('scada-analysis-streamed-1280x800');
  assert.equal(shot.width, 1280);
});
