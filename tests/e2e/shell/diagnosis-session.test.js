// The diagnosis tool in the real shell window against the real product server:
// the launcher's "电能质量分析" card opens it, and an operations report streams
// into its result area from the fake provider.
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

// Notes every text the diagnosis page's streaming box shows while the report streams in.
function recordStreamingTexts() {
  window.streamingTexts = [];
  new MutationObserver(() => {
    const box = document.querySelector('#result-content .streaming-content');
    if (box) window.streamingTexts.push(box.textContent);
  }).observe(document.getElementById('result-content'), { childList: true, subtree: true, characterData: true });
}

test('launcher, 电能质量分析, the operations report: the answer streams into the result area', async (t) => {
  const member = await registerMember(site, 'pq');

  const shell = await openShell();
  t.after(() => shell.close());
  await signInAndOpenLauncher(shell, member, START_URL);

  const alerts = [];
  await shell.click(await shell.find('.app-launcher-card--pq'));
  await waitInPage(
    shell,
    'the diagnosis page with its charts',
    `
    return document.readyState === "complete" && location.href === "${PAGES}electricity-analysis.html?from=app" &&
      !!document.getElementById("ph-slider-icon") && window.KavelApp.charts.available === true;`,
    alerts,
  );
  assert.deepEqual(alerts, [], 'a member meets no gate');

  // Pieces well apart, so that each arrives as its own read, and the page has
  // drawn one before the next comes, however busy the machine is.
  await site.upstream.setScenario('normal:600');
  await shell.execute(`(${recordStreamingTexts})();`);
  await shell.click(await shell.find('#analyze-btn'));
  const report = await waitInPage(
    shell,
    'the operations report',
    `
    const answer = document.querySelector("#result-content .ai-content .analysis-content");
    return answer && !document.getElementById("analyze-btn").disabled && {
      answer: answer.textContent,
      status: document.getElementById("status").textContent,
      shown: !document.getElementById("result").classList.contains("hidden"),
      values: [...document.querySelectorAll("#result-content .params-grid .param-value")].map((v) => v.textContent),
    };`,
    alerts,
  );
  await site.upstream.setScenario('');
  assert.deepEqual(report, {
    answer: QWEN_ANSWER,
    status: 'AI 分析完成',
    shown: true,
    values: ['220 V', '50.00 Hz', '0.92', '3.0%', '1.5%', '45°C'],
  });
  const seen = await shell.execute('return window.streamingTexts;');
  // A part of the answer showed before the whole of it (how many parts depends
  // on how the pieces were read on a busy machine: several can come in one read).
  const partial = [...new Set(seen)].filter(
    (text) => text !== QWEN_ANSWER && text !== '' && QWEN_ANSWER.startsWith(text),
  );
  assert.ok(partial.length >= 1, `the streaming box filled in piece by piece (${JSON.stringify(seen)})`);

  await shell.execute(`document.getElementById("result").scrollIntoView({ block: "start" });`);
  await shell.executeAsync(`const done = arguments[arguments.length - 1];
    const charts = window.KavelApp.charts;
    (function settled() {
      const moving = ["waterChart", "barChart", "pieChart"].some((name) => window.Chart.animator.running(charts[name]));
      if (moving) requestAnimationFrame(settled); else requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
    })();`);
  // The window shows the green unbalance bar: the X server's picture follows
  // the page's own drawing a little later.
  const bar = await shell.execute(`const chart = window.KavelApp.charts.barChart;
    const box = chart.canvas.getBoundingClientRect();
    const element = chart.getDatasetMeta(0).data[4];
    return { x: Math.round(box.left + element.x), y: Math.round(box.top + (element.y + element.base) / 2), viewHeight: innerHeight };`);
  const shot = await shell.waitFor('the bars on screen', async () => {
    const picture = await shell.windowScreenshot('diagnosis-operations-report-1280x800');
    const at = ((picture.height - bar.viewHeight + bar.y) * picture.width + bar.x) * 3;
    const [r, g, b] = picture.pixels.subarray(at, at + 3);
    return g > r + 60 && g > b + 60 && picture;
  });
  assert.equal(shot.width, 1280);
});
