// The SCADA wall in Chromium against the real quorvex-server, whose proxy
// streams from fake upstreams, as a member who came through the launcher:
// the wall after 1 s, both AI buttons streaming, the busy notice and the 2 s
// guard, refresh in the middle of a stream, a hostile model answer staying
// inert, the modal and the device registry, the 1000 px and 900 px layouts,
// the English twin, the operator self-check and the former addresses.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { openScadaSite, openWall, wallState, screenshot, WALL } = require('./support.js');

const ROOT = path.resolve(__dirname, '..', '..', '..');
const QWEN_ANSWER = '【qwen-turbo】通义千问模拟回答：功率因数低于 0.9 时，建议投入无功补偿装置。';

test('SCADA wall', async (t) => {
  const site = await openScadaSite();
  t.after(() => site.close());
  const member = await site.newMember();

  await t.test('the launcher card opens the wall; after 1 s the clock, values and alarm panel are live', async () => {
    const page = await site.newTab(member);
    await page.goto(site.url('/pages/app.html'));
    await page.click('.app-launcher-card--scada');
    await page.waitForURL((url) => url.pathname === WALL && url.search === '?from=app');
    await page.waitForTimeout(1000); // the page promises its state "1 s after start"
    const state = await page.evaluate(wallState);
    assert.match(state.clock, /^\d\d:\d\d:\d\d$/);
    assert.ok(
      state.values.every((value) => /^\d+\.\d+$/.test(value)),
      state.values.join(' '),
    );
    assert.ok(state.alertMessages.length >= 1, 'alarms or the normal item');
    assert.ok(
      state.alertCount === '0'
        ? state.alertMessages[0] === '系统运行正常'
        : Number(state.alertCount) === state.alertMessages.length,
    );
    assert.equal(await page.evaluate(() => window.AIProxy._qwenRedirectApplied), true);
    assert.equal(
      await page.evaluate(() => document.querySelectorAll('#trend-chart, #bar-chart, #pie-chart').length),
      3,
    );
    assert.deepEqual(
      await page.evaluate(() => ['trend', 'bar', 'pie'].map((name) => !!window.waterMonitorInstance.charts[name])),
      [true, true, true],
    );
    assert.deepEqual(page.pageErrors, []);
    assert.deepEqual(page.alerts, []);
    await screenshot(page, 'wall-app-1280');
    await page.close();
  });

  await t.test('both AI buttons stream their answer; busy notice while one runs; 2 s guard after', async () => {
    const page = await openWall(site, { member });
    await page.evaluate(() => {
      window.seenTexts = [];
      new MutationObserver(() => window.seenTexts.push(document.getElementById('result-content').innerText)).observe(
        document.getElementById('result-content'),
        { childList: true, subtree: true, characterData: true },
      );
    });
    // Pieces 200 ms apart, so the analysis is still streaming when the second
    // button is pressed, also on a busy two-core machine.
    await site.upstreams.qwen.setScenario('normal:200');
    await page.click('#analyze-btn');
    assert.equal(await page.textContent('#analyze-btn'), ' 分析中...');
    // Pressed at once, without waiting for the button to be ready for a pointer.
    await page.evaluate(() => document.getElementById('suggest-btn').click());
    let state = await page.evaluate(wallState);
    assert.ok(state.modalOpen);
    assert.equal(state.modalTitle, '提示');
    assert.equal(state.modalText.trim(), 'AI功能忙，请等待当前操作完成');
    await page.click('.alert-modal-close');
    await page.waitForFunction(() => window.waterMonitorInstance.requestStates.analyze === 'completed');
    state = await page.evaluate(wallState);
    assert.equal(state.resultText, QWEN_ANSWER);
    const seen = await page.evaluate(() => window.seenTexts);
    assert.ok(seen.includes('🤖 AI 正在分析电能质量...'), 'the indicator showed first');
    const partial = seen.filter((text) => text && !text.startsWith('🤖'));
    assert.ok(partial.length >= 3 && partial[0].length < QWEN_ANSWER.length, 'the answer arrives in pieces');
    assert.ok(!state.analyzeDisabled && !state.busy);
    await screenshot(page, 'wall-analysis-zh');

    // A finished request of one kind, then the same kind again at once: dropped silently.
    await site.upstreams.qwen.setScenario('');
    const before = (await site.upstreams.qwen.stats()).requests;
    assert.ok(before >= 1, 'the analysis was counted');
    await page.click('#suggest-btn');
    await page.waitForFunction(() => window.waterMonitorInstance.requestStates.suggest === 'completed');
    // The second click goes in from the page itself the moment it is read how
    // long ago the suggestion was asked for, so no round trip of the test's
    // falls inside the two seconds on a busy machine.
    const sinceRequest = await page.evaluate(() => {
      const since = Date.now() - window.waterMonitorInstance.lastRequestTime.suggest;
      document.getElementById('suggest-btn').click();
      return since;
    });
    assert.ok(sinceRequest < 2000, `the second click came within 2 s (${sinceRequest} ms after the request)`);
    state = await page.evaluate(wallState);
    assert.ok(!state.modalOpen && state.states.suggest === 'completed' && !state.busy);
    assert.equal(state.resultText, QWEN_ANSWER, 'the suggestion answer replaces the analysis');
    assert.equal((await site.upstreams.qwen.stats()).requests, before + 1, 'only the suggestion went out');
    await page.close();
  });

  await t.test('refresh in the middle of a stream clears the area; later pieces change nothing', async () => {
    const page = await openWall(site, { member });
    await site.upstreams.qwen.setScenario('slow:150:60');
    await page.click('#analyze-btn');
    await page.waitForFunction(() => document.getElementById('result-content').innerText.includes('片段2'));
    await page.click('#refresh-data');
    let state = await page.evaluate(wallState);
    assert.ok(!state.resultShown);
    assert.ok(!state.analyzeDisabled && !state.busy);
    await page.waitForTimeout(600); // several more upstream pieces would have arrived by now
    state = await page.evaluate(wallState);
    assert.equal(state.resultText, '');
    assert.ok(!state.resultShown);
    await site.upstreams.qwen.setScenario('');
    // The button is enabled at once; the 2 s guard still counts from the first click.
    await page.waitForFunction(() => Date.now() - window.waterMonitorInstance.lastRequestTime.analyze >= 2000);
    await page.click('#analyze-btn');
    await page.waitForFunction(() => window.waterMonitorInstance.requestStates.analyze === 'completed');
    assert.equal((await page.evaluate(wallState)).resultText, QWEN_ANSWER, 'a new request streams normally');
    await page.close();
  });

  await t.test('a model answer carrying an onerror image and a script stays inert', async () => {
    const page = await openWall(site, { member });
    const fetched = [];
    page.on('request', (request) => {
      if (/\/x(\?|$)|evil/.test(request.url())) fetched.push(request.url());
    });
    const hostile =
      '### 结论\n\n<img src=x onerror="window.hostileRan=1;fetch(\'/evil\')"><script>window.hostileRan=1</script>' +
      '\n\n<iframe src="/evil"></iframe> [点我](javascript:window.hostileRan=1)';
    await page.route('**/api/proxy', (route) =>
      route.fulfill({
        status: 200,
        headers: { 'Content-Type': 'text/event-stream' },
        body: `data: ${JSON.stringify({ choices: [{ delta: { content: hostile } }] })}\n\ndata: [DONE]\n\n`,
      }),
    );
    await page.click('#analyze-btn');
    await page.waitForFunction(() => window.waterMonitorInstance.requestStates.analyze === 'completed');
    await page.waitForTimeout(300);
    const html = await page.innerHTML('#result-content');
    const leftovers = await page.evaluate(() => {
      const body = document.getElementById('result-content');
      return {
        handlers: [...body.querySelectorAll('*')]
          .flatMap((e) => [...e.attributes].map((a) => a.name))
          .filter((n) => n.startsWith('on')),
        active: body.querySelectorAll('script, iframe, object, embed').length,
        jsLinks: body.querySelectorAll('a[href^="javascript" i]').length,
      };
    });
    assert.deepEqual(leftovers, { handlers: [], active: 0, jsLinks: 0 }, html);
    assert.equal(await page.evaluate(() => window.hostileRan), undefined);
    assert.deepEqual(fetched, []);
    assert.equal(await page.textContent('#result-content h3'), '结论');
    await page.close();
  });

  await t.test('device registry and modal: the veil closes it, the dialog box does not', async () => {
    const page = await openWall(site, { member });
    await page.click('.device-registry-btn');
    let state = await page.evaluate(wallState);
    assert.equal(state.modalTitle, '设备台账');
    const lines = state.modalText.split('\n');
    assert.equal(lines[0], '设备台账信息：');
    assert.match(lines[3], /^- RTU-01: 在线 🟢 \| 位置: 主配电柜 \| 最后通信: \d\d:\d\d:\d\d$/);
    assert.equal(lines[5], '- 表计-B: 离线 🔴 | 位置: 2#馈线 | 最后通信: 2小时前');
    assert.match(lines.at(-1), /^- \d\d:\d\d:\d\d: 遥测数据接收正常$/);
    await screenshot(page, 'wall-registry-zh');
    await page.click('.alert-modal-body');
    assert.ok((await page.evaluate(wallState)).modalOpen, 'a click inside keeps it open');
    await page.mouse.click(10, 400);
    assert.ok(!(await page.evaluate(wallState)).modalOpen, 'the veil closes it');

    await page.evaluate(() => window.showAlertModal('标题', '第一行\n第二行'));
    state = await page.evaluate(wallState);
    assert.equal(state.modalText, '第一行\n第二行', 'plain text keeps its line breaks');
    await page.evaluate(() => window.showAlertModal('标题', '<b id="own-markup">页面自己的标记</b>'));
    assert.equal(await page.textContent('#own-markup'), '页面自己的标记');
    await page.close();
  });

  await t.test('layouts: one column with the trend first at 1000 px, the alarm panel first at 900 px', async () => {
    for (const [width, first] of [
      [1000, 'chart-card--trend'],
      [900, 'alert-panel'],
    ]) {
      const page = await openWall(site, { member, width, height: 900 });
      const layout = await page.evaluate(() => {
        const cards = [...document.querySelectorAll('.charts-section > .chart-card')]
          .map((card) => ({ name: card.className.split(' ')[1], box: card.getBoundingClientRect().toJSON() }))
          .sort((a, b) => a.box.top - b.box.top);
        return {
          lefts: [...new Set(cards.map((card) => Math.round(card.box.left)))],
          order: cards.map((card) => card.name),
          scrollWidth: document.scrollingElement.scrollWidth,
        };
      });
      assert.equal(layout.lefts.length, 1, `${width}: one column`);
      assert.equal(layout.order[0], first, `${width}: ${layout.order.join(', ')}`);
      assert.equal(layout.scrollWidth, width, `${width}: no horizontal scrolling`);
      await screenshot(page, `wall-${width}`);
      await page.close();
    }
  });

  await t.test('English twin: texts, prompt and answer', async () => {
    const page = await openWall(site, { member, english: true, query: '' });
    // App mode brands the title; a plain visit keeps the company name.
    assert.equal(await page.title(), 'Distribution Grid SCADA Monitor - Quorvex');
    assert.equal((await page.textContent('#refresh-data')).trim(), 'Refresh Data');
    const requestBody = page.waitForRequest((request) => request.url().endsWith('/api/proxy'));
    await page.click('#suggest-btn');
    const sent = JSON.parse((await requestBody).postData());
    assert.match(
      sent.messages[0].content,
      /^Based on SCADA data for Park distribution room, give concrete O&M measures:\n\nVoltage: /,
    );
    assert.equal(sent.model, 'qwen-turbo');
    await page.waitForFunction(() => window.waterMonitorInstance.requestStates.suggest === 'completed');
    await page.click('.scene-link[data-scene="factory"]');
    await screenshot(page, 'wall-en-1280');
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  });

  await t.test('the operator self-check passes on a running wall', async () => {
    const page = await openWall(site, { member });
    const source = fs.readFileSync(
      path.join(ROOT, 'web/pages/real_time_electricity_scada/scripts/scada-console-test.js'),
      'utf8',
    );
    const logged = [];
    page.on('console', (message) => logged.push(message.text()));
    const result = await page.evaluate(source);
    assert.deepEqual(result.failed, []);
    assert.ok(result.total > 50);
    assert.ok(logged.includes(`通过: ${result.total}/${result.total}`), logged.join('\n'));
    await page.close();
  });

  await t.test('the former water addresses move on to the wall', async () => {
    const page = await site.newTab(member);
    for (const [from, to] of [
      ['/pages/real_time_water_scada/real_time_water_SCADA.html', WALL],
      ['/pages/en/en_real_time_water_SCADA.html', '/pages/en/en_real_time_electricity_SCADA.html'],
    ]) {
      await page.goto(site.url(from));
      await page.waitForURL((url) => url.pathname === to);
    }
    await page.close();
  });
});
