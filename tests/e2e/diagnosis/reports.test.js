// The diagnosis page in Chromium against the real server and a fake Qwen
// upstream, as a member: both reports stream into the result area, a provider
// error gives the fallback and the failure block, reset during a stream, the
// site name sent from both pages, and the gate for visitors and non-members.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openDiagnosisSite, pageReady, screenshot } = require('./support.js');

let site;
let member;
test.before(async () => {
  site = await openDiagnosisSite();
  member = await site.newMember();
});
test.after(async () => {
  await site.close();
});
test.beforeEach(async () => {
  await site.qwen.setScenario('');
});

async function lastUpstreamBody() {
  const response = await fetch(site.qwen.baseUrl + '/__last_request');
  return (await response.json()).body;
}

async function reportShown(page) {
  await page.waitForSelector('#result-content .analysis-report, #result-content .error-message');
  await page.waitForFunction(
    () =>
      !document.getElementById('analyze-btn').disabled && !document.getElementById('scientist-analyze-btn').disabled,
  );
}

// Notes every text the streaming box shows while the report streams in.
function recordStreamingTexts() {
  window.streamingTexts = [];
  new MutationObserver(() => {
    const box = document.querySelector('#result-content .streaming-content');
    if (box) window.streamingTexts.push(box.textContent);
  }).observe(document.getElementById('result-content'), { childList: true, subtree: true, characterData: true });
}

const SITE_NAMES = [
  ['zh', '【数据中心/UPS 电能质量会诊】'],
  ['en', '[Power quality consultation – Data center / UPS]'],
];

for (const [lang, heading] of SITE_NAMES) {
  test(`${lang}: the operations report streams in and names "Data Center / UPS"`, async () => {
    const page = await site.open(lang, member);
    await pageReady(page);
    await page.click('.animal-option[data-animal="datacenter"]');
    // Pieces well apart, so that each reaches the page as its own read on a busy machine.
    await site.qwen.setScenario('slow:200:12');
    await page.evaluate(recordStreamingTexts);
    await page.click('#analyze-btn');
    await reportShown(page);
    const report = await page.evaluate(() => ({
      answer: document.querySelector('.ai-content .analysis-content').textContent,
      status: document.getElementById('status').textContent,
      values: [...document.querySelectorAll('.params-grid .param-value')].map((v) => v.textContent),
    }));
    assert.match(report.answer, /^片段1 .*片段12$/, 'the whole streamed answer');
    assert.equal(report.status, lang === 'en' ? 'Analysis complete' : 'AI 分析完成');
    assert.deepEqual(report.values, ['220 V', '50.00 Hz', '0.92', '3.0%', '1.5%', '45°C']);
    // The streaming box showed the answer growing before the report replaced it.
    const seen = await page.evaluate(() => window.streamingTexts);
    const grown = [...new Set(seen)].filter((text) => /^片段1/.test(text));
    const whole = grown.at(-1);
    const partial = grown.filter((text) => text !== whole && whole.startsWith(text));
    assert.ok(partial.length >= 2, `the answer grew piece by piece (${JSON.stringify(seen)})`);
    const sent = await lastUpstreamBody();
    assert.equal(sent.model, 'qwen-turbo');
    assert.equal(sent.temperature, 0.3);
    assert.equal(sent.messages.at(-1).content.split('\n')[0], heading);
    assert.deepEqual(page.alerts, []);
    assert.deepEqual(page.pageErrors, []);
    await screenshot(page, `operations-report-${lang}`);
    await page.close();
  });
}

test('the expert report streams in with its own heading', async () => {
  const page = await site.open('zh', member);
  await pageReady(page);
  await page.click('#scientist-analyze-btn');
  await reportShown(page);
  const heading = await page.textContent('#result-content .ai-analysis-section h3');
  assert.equal(heading.trim(), '电能质量专家报告');
  assert.match(await page.textContent('#result-content .ai-analysis-section > .analysis-content'), /通义千问模拟回答/);
  const prompt = (await lastUpstreamBody()).messages.at(-1).content;
  assert.match(prompt, /^作为电能质量高级工程师，请针对「园区配电房」生成科学分析报告：/);
  await page.close();
});

test('a provider error: fallback text for operations, the failure block for the expert report', async () => {
  const page = await site.open('zh', member);
  await pageReady(page);
  await site.qwen.setScenario('http:500');
  await page.click('#analyze-btn');
  await reportShown(page);
  assert.equal(await page.textContent('.ai-content .analysis-content h2'), '电能质量分析报告');
  assert.equal(await page.locator('.ai-content .analysis-content ol > li').count(), 6);
  await screenshot(page, 'operations-fallback-zh');
  await page.click('#scientist-analyze-btn');
  await page.waitForSelector('#result-content .error-message');
  const failure = await page.textContent('#result-content .error-message');
  assert.match(failure, /专家报告失败/);
  assert.match(failure, /错误信息：/);
  assert.match(failure, /网络连接问题/);
  await screenshot(page, 'expert-failure-zh');
  await page.close();
});

test('reset during a stream hides and empties the result; the buttons are free again', async () => {
  const page = await site.open('zh', member);
  await pageReady(page);
  await site.qwen.setScenario('slow:100:30');
  await page.click('#analyze-btn');
  await page.waitForSelector('#result-content .streaming-container');
  await page.evaluate(() => {
    document.getElementById('temp-slider').value = '250';
  });
  // The area as the reset leaves it, read in the same task as the click: the
  // stream goes on writing into the hidden area (below), a piece every 100 ms,
  // sooner than a busy machine answers the test.
  const state = await page.evaluate(() => {
    document.getElementById('reset-btn').click();
    return {
      hidden: document.getElementById('result').classList.contains('hidden'),
      body: document.getElementById('result-content').childNodes.length,
      voltage: document.getElementById('temp-value').textContent,
      analyzeFree: !document.getElementById('analyze-btn').disabled,
    };
  });
  assert.deepEqual(state, { hidden: true, body: 0, voltage: '220', analyzeFree: true });
  // The stream goes on; its report lands in the hidden area.
  await page.waitForSelector('#result-content .analysis-report', { state: 'attached' });
  assert.equal(await page.evaluate(() => document.getElementById('result').classList.contains('hidden')), true);
  await page.close();
});

test('a visitor who is not logged in is sent to the log-in page of the page language', async () => {
  for (const [lang, target] of [
    ['zh', '/pages/login.html'],
    ['en', '/pages/en/en_login.html'],
  ]) {
    const page = await site.open(lang, null);
    await page.waitForURL((url) => url.pathname === target);
    assert.deepEqual(page.alerts, [
      lang === 'en' ? 'You need to log in to access this feature.' : '您需要登录才能访问此功能。',
    ]);
    const redirect = new URL(page.url()).searchParams.get('redirect');
    assert.match(redirect, lang === 'en' ? /en_electricity-analysis\.html$/ : /\/pages\/electricity-analysis\.html$/);
    await page.close();
  }
});

test('a signed-in non-member is sent to the membership page from the Chinese page', async () => {
  const user = await site.newMember();
  site.revokeMembership(user.email);
  const page = await site.open('zh', user);
  await page.waitForURL((url) => url.pathname === '/pages/member.html');
  assert.match(new URL(page.url()).searchParams.get('redirect'), /electricity-analysis\.html$/);
  await page.close();
});
