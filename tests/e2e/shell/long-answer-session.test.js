// A long AI answer streamed in small pieces into the SCADA wall and into the
// diagnosis report, in the real shell window against the real product server:
// the fake provider sends a Markdown report of 30,000 characters in pieces of
// 8 characters. While it streams, key presses reach the page and a timer in
// the page keeps ticking, nearly all within 100 ms (a page that rendered the
// whole answer again on every piece stalls for a minute and more), and the
// whole answer ends up rendered as rendering it once would show it.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { openShell, START_URL } = require('../helpers/webkit');
const { startProductionServer } = require('./production-server');
const { PAGES, registerMember, waitInPage, signInAndOpenLauncher } = require('./session-support');

// 4 ms between pieces: on a busy two-core machine, pieces closer together let
// the whole answer stream in before the driver's first key press has gone
// through, and there is nothing left to measure.
const LONG_ANSWER = 'long:30000:8:4';
const SHORT_ANSWER = 'long:300:8:1';
const SECTION_HEADING = /^## /gm;
// How long the page may keep key presses waiting while the answer streams:
// most (half or more) within 100 ms, and neither a key press nor its timer
// ever five seconds. Under Xvfb on a busy machine (the test command runs many
// windows and browsers beside this one, on as few as two cores) the window
// draws a few frames a second, and a frame that lays out what came meanwhile,
// or the diagnosis page's one conversion of the finished report, now and then
// takes well over 100 ms; a page that renders the whole answer again on every
// piece stops answering for a minute and more.
const INPUT_BOUND_MS = 100;
const INPUT_SHARE_WITHIN_BOUND = 0.5;
const STALL_BOUND_MS = 5000;
const SHIFT = '\uE008';

let site;

before(async () => {
  site = await startProductionServer();
});

after(async () => {
  if (site) await site.stop();
});

// Runs in the page: a timer that notes the longest gap between its ticks, and
// the delay of every key press between the keyboard and the page's handler.
// `measure()` starts both afresh; `quietFor` is how long the page has kept
// every gap short (a page that has just loaded or opened its report area
// still lays out and loads fonts for a while, whatever the answer).
function watchInput() {
  const TICK_MS = 10;
  const QUIET_GAP_MS = 50;
  const watch = {
    longestGap: 0,
    keyDelays: [],
    measuring: false,
    measureNext: false,
    running: true,
    quietSince: performance.now(),
    quietFor: () => performance.now() - watch.quietSince,
    measure() {
      watch.longestGap = 0;
      watch.keyDelays = [];
      watch.measuring = true;
    },
  };
  let last = performance.now();
  (function tick() {
    const now = performance.now();
    if (now - last > QUIET_GAP_MS) watch.quietSince = now;
    if (watch.measuring) watch.longestGap = Math.max(watch.longestGap, now - last);
    if (watch.measureNext) {
      watch.measureNext = false;
      watch.measure();
    }
    last = now;
    if (watch.running) setTimeout(tick, TICK_MS);
  })();
  addEventListener(
    'keydown',
    (event) => {
      if (watch.measuring) watch.keyDelays.push(performance.now() - event.timeStamp);
    },
    true,
  );
  window.inputWatch = watch;
}

const SETTLED_MS = 1000;

// Waits until the page has run a second without a gap in its timer; once
// `started` (a function body run in the page) holds, the watch measures from
// its next tick on. The click that asks for the answer scrolls the report into
// view, and the first frame after it draws whatever came meanwhile, a cost of
// the click; what is measured is the page while the answer streams in.
async function measureOnceStreaming(shell, started) {
  await shell.waitFor('the page to settle', () =>
    shell.execute(`return window.inputWatch.quietFor() > ${SETTLED_MS};`),
  );
  await shell.execute(
    `const started = () => { ${started} };
    const observer = new MutationObserver(() => {
      if (!started()) return;
      observer.disconnect();
      window.inputWatch.measureNext = true;
    });
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });`,
  );
}

// The answer the fake provider streamed, asked of it again whole.
async function streamedAnswer() {
  const { body } = await site.upstream.lastRequest();
  const response = await fetch(site.upstream.baseUrl + '/v1/chat/completions', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Fake-Scenario': LONG_ANSWER },
    body: JSON.stringify({ model: body.model, messages: body.messages, stream: false }),
  });
  return (await response.json()).choices[0].message.content;
}

// Presses a key and reads `progress` (a function body run in the page) until
// it reports the answer finished, or until the page has kept an input waiting
// too long. Returns the last reading and every amount of answer seen shown.
async function streamWhilePressingKeys(shell, what, progress) {
  const shown = new Set();
  const reading = await shell
    .waitFor(what, async () => {
      await shell.pressKey(SHIFT);
      const now = await shell.execute(
        `const progress = (() => { ${progress} })();
        return { ...progress, longestGap: window.inputWatch.longestGap, keyDelays: window.inputWatch.keyDelays };`,
      );
      shown.add(now.shown);
      const stalled = now.longestGap > STALL_BOUND_MS || now.keyDelays.some((delay) => delay > STALL_BOUND_MS);
      return (now.finished || stalled) && now;
    })
    .catch((error) => {
      throw new Error(`the page stopped answering while the answer streamed: ${error.message}`);
    });
  await shell.execute('window.inputWatch.running = false;');
  return { ...reading, shown: [...shown] };
}

function assertAnsweredInput(reading) {
  const delays = reading.keyDelays.map(Math.round);
  const listed = `${delays.join(', ')} ms`;
  assert.ok(
    delays.every((delay) => delay <= STALL_BOUND_MS),
    `every key press was handled within ${STALL_BOUND_MS} ms: ${listed}`,
  );
  assert.ok(
    reading.longestGap <= STALL_BOUND_MS,
    `the page's timer waited ${Math.round(reading.longestGap)} ms at most (bound ${STALL_BOUND_MS} ms)`,
  );
  assert.ok(delays.length >= 10, `key presses reached the page while the answer streamed: ${listed}`);
  const prompt = delays.filter((delay) => delay <= INPUT_BOUND_MS).length;
  assert.ok(
    prompt >= INPUT_SHARE_WITHIN_BOUND * delays.length,
    `half or more of the key presses were handled within ${INPUT_BOUND_MS} ms: ${listed}`,
  );
}

// The answer showed in several stages before the whole of it.
function assertShownPiecewise(shown, whole) {
  const stages = shown.filter((amount) => amount > 0 && amount < whole);
  assert.ok(stages.length >= 2, `the answer grew on screen while it streamed (${JSON.stringify(shown)})`);
}

const SCADA_PAGE = PAGES + 'real_time_electricity_scada/real_time_electricity_SCADA.html?from=app';

test('SCADA wall: a 30,000-character analysis in 8-character pieces streams in, and the wall answers input throughout', async (t) => {
  const member = await registerMember(site, 'long-scada');
  const shell = await openShell();
  t.after(() => shell.close());
  await signInAndOpenLauncher(shell, member, START_URL);

  const alerts = [];
  await shell.navigate(SCADA_PAGE);
  await waitInPage(
    shell,
    'the SCADA wall with its first sample',
    `return document.readyState === "complete" && !!window.waterMonitorInstance &&
      document.getElementById("temp-value").textContent.trim() !== "--";`,
    alerts,
  );
  assert.deepEqual(alerts, [], 'a member meets no log-in gate');
  await shell.execute(`(${watchInput})();`);
  // Short O&M suggestions of the same shape first: the report area opens and
  // the window loads the fonts of the answer's headings and bold text, a cost
  // (a quarter of a second under Xvfb) that comes once and not with its length.
  await site.upstream.setScenario(SHORT_ANSWER);
  await shell.click(await shell.find('#suggest-btn'));
  await shell.waitFor('the short suggestions', () =>
    shell.execute('return window.waterMonitorInstance.requestStates.suggest === "completed";'),
  );

  await shell.execute('scrollTo(0, 0);');
  await site.upstream.setScenario(LONG_ANSWER);
  t.after(() => site.upstream.setScenario(''));
  await measureOnceStreaming(
    shell,
    `return window.waterMonitorInstance.requestStates.analyze === "loading" &&
      !!document.querySelector("#result-content h1");`,
  );
  await shell.click(await shell.find('#analyze-btn'));
  const reading = await streamWhilePressingKeys(
    shell,
    'the long analysis',
    `const state = window.waterMonitorInstance.requestStates.analyze;
    return {
      finished: state === "completed" || state === "error",
      state,
      shown: document.querySelectorAll("#result-content h2").length,
    };`,
  );
  assertAnsweredInput(reading);
  assert.equal(reading.state, 'completed');

  const answer = await streamedAnswer();
  const sections = answer.match(SECTION_HEADING).length;
  assertShownPiecewise(reading.shown, sections);
  const rendered = await shell.execute(
    `const shown = document.getElementById("result-content");
    const once = document.createElement("div");
    once.appendChild(window.SCADAAI.answerFragment(arguments[0]));
    return {
      sameAsOnce: shown.innerHTML === once.innerHTML,
      headings: shown.querySelectorAll("h2").length,
      items: shown.querySelectorAll("li").length,
      bold: shown.querySelectorAll("strong").length,
      markdownLeft: /(^|\\n)#|\\*\\*/.test(shown.textContent),
      lastItem: shown.querySelector("li:last-of-type") && [...shown.querySelectorAll("li")].pop().textContent,
    };`,
    answer,
  );
  assert.deepEqual(rendered, {
    sameAsOnce: true,
    headings: sections,
    items: 2 * sections,
    bold: sections,
    markdownLeft: false,
    lastItem: `检查项 ${sections}.2：变压器油温与负载率`,
  });
});

test('diagnosis page: a 30,000-character operations report in 8-character pieces streams in, and the page answers input throughout', async (t) => {
  const member = await registerMember(site, 'long-pq');
  const shell = await openShell();
  t.after(() => shell.close());
  await signInAndOpenLauncher(shell, member, START_URL);

  const alerts = [];
  await shell.navigate(PAGES + 'electricity-analysis.html?from=app');
  await waitInPage(
    shell,
    'the diagnosis page with its charts',
    `return document.readyState === "complete" && window.KavelApp && window.KavelApp.charts.available === true;`,
    alerts,
  );
  assert.deepEqual(alerts, [], 'a member meets no gate');
  await shell.execute(`(${watchInput})();`);
  // A short report of the same shape first: the result area opens, its charts
  // are laid out at their new size and the window loads the report's fonts,
  // costs (a quarter of a second each under Xvfb) that come once and not with
  // the answer's length.
  await site.upstream.setScenario(SHORT_ANSWER);
  await shell.click(await shell.find('#analyze-btn'));
  await shell.waitFor('the short report', () =>
    shell.execute(
      'return !!document.querySelector("#result-content .analysis-content") && !document.getElementById("analyze-btn").disabled;',
    ),
  );

  await site.upstream.setScenario(LONG_ANSWER);
  t.after(() => site.upstream.setScenario(''));
  await shell.execute('scrollTo(0, 0);');
  await measureOnceStreaming(
    shell,
    'const box = document.querySelector("#result-content .streaming-content"); return !!box && box.textContent.includes("#");',
  );
  await shell.click(await shell.find('#analyze-btn'));
  const reading = await streamWhilePressingKeys(
    shell,
    'the long operations report',
    `const box = document.querySelector("#result-content .streaming-content");
    const report = document.querySelector("#result-content .analysis-content");
    return { finished: !!report, shown: box ? box.textContent.length : 0 };`,
  );
  assertAnsweredInput(reading);

  const answer = await streamedAnswer();
  const sections = answer.match(SECTION_HEADING).length;
  assertShownPiecewise(reading.shown, answer.length);
  const rendered = await shell.execute(
    `const shown = document.querySelector("#result-content .analysis-content");
    const once = document.createElement("div");
    once.innerHTML = window.DiagnosisMarkdown.parseMarkdown(arguments[0]);
    return {
      sameAsOnce: shown.innerHTML === once.innerHTML,
      headings: shown.querySelectorAll("h2").length,
      bold: shown.querySelectorAll("strong").length,
      markdownLeft: /(^|\\n)#|\\*\\*/.test(shown.textContent),
      endsWith: shown.textContent.trim().endsWith("检查项 " + arguments[1] + ".2：变压器油温与负载率"),
    };`,
    answer,
    sections,
  );
  assert.deepEqual(rendered, {
    sameAsOnce: true,
    headings: sections,
    bold: sections,
    markdownLeft: false,
    endsWith: true,
  });
});
