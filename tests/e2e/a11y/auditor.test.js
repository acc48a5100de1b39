// The audit helper on small fixture pages: it finds what is wrong and says
// where, an exception excuses exactly the element it names, and colours are
// measured after a fade-in has ended.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser } = require('../helpers/browser.js');
const { auditPage, formatViolations } = require('../helpers/axe.js');

const FIXTURE = `<!DOCTYPE html>
<html lang="en"><head><title>Fixture</title></head>
<body><main>
  <h1>Fixture</h1>
  <p id="faint" style="color:#bbb">Faint text</p>
  <p id="also-faint" style="color:#ccc">Also faint</p>
  <img id="unlabelled" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" width="10" height="10">
</main></body></html>`;

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
});

async function fixturePage(html) {
  const page = await browser.newPage();
  await page.setContent(html);
  return page;
}

test('the audit names each failing rule and element', async () => {
  const page = await fixturePage(FIXTURE);
  const { violations } = await auditPage(page);
  const found = Object.fromEntries(
    violations.map((violation) => [violation.rule, violation.nodes.map((node) => node.target)]),
  );
  assert.deepEqual(found['color-contrast'], ['#faint', '#also-faint']);
  assert.deepEqual(found['image-alt'], ['#unlabelled']);
  const text = formatViolations(violations);
  assert.match(text, /\[serious\] color-contrast: .*\n {2}at #faint\n/);
  assert.match(text, /\[critical\] image-alt: .*\n {2}at #unlabelled\n/);
  await page.close();
});

test('an exception excuses only the element it names, and reports that it was used', async () => {
  const page = await fixturePage(FIXTURE);
  const faint = { rule: 'color-contrast', target: '#faint', reason: 'fixture' };
  const unused = { rule: 'color-contrast', target: '#nowhere', reason: 'fixture' };
  const { violations, usedExceptions } = await auditPage(page, { exceptions: [faint, unused] });
  const contrast = violations.find((violation) => violation.rule === 'color-contrast');
  assert.deepEqual(
    contrast.nodes.map((node) => node.target),
    ['#also-faint'],
  );
  assert.deepEqual(usedExceptions, [faint]);

  const wholeRule = await auditPage(page, { exceptions: [{ rule: 'color-contrast', reason: 'fixture' }] });
  assert.deepEqual(
    wholeRule.violations.map((violation) => violation.rule),
    ['image-alt'],
  );
  await page.close();
});

test('an exception for a part of the page excuses only what lies inside it', async () => {
  const page = await fixturePage(`<!DOCTYPE html>
<html lang="en"><head><title>Backdrop</title></head>
<body><main><h1>Backdrop</h1>
  <div id="backdrop"><p id="day-1" style="color:#222;background:#111">Monday</p><p id="day-2" style="color:#222;background:#111">Tuesday</p></div>
  <p id="outside" style="color:#222;background:#111">Outside</p>
</main></body></html>`);
  const backdrop = { rule: 'color-contrast', within: '#backdrop', reason: 'fixture' };
  const { violations, usedExceptions } = await auditPage(page, { exceptions: [backdrop] });
  assert.deepEqual(
    violations.map((violation) => [violation.rule, violation.nodes.map((node) => node.target)]),
    [['color-contrast', ['#outside']]],
  );
  assert.deepEqual(usedExceptions, [backdrop]);
  await page.close();
});

test('an exception without a reason is refused', async () => {
  const page = await fixturePage(FIXTURE);
  await assert.rejects(
    auditPage(page, { exceptions: [{ rule: 'color-contrast', target: '#faint' }] }),
    /needs a rule and a reason/,
  );
  await page.close();
});

test('a fade-in has ended before colours are measured', async () => {
  const page = await fixturePage(`<!DOCTYPE html>
<html lang="en"><head><title>Fade</title>
<style>#card { opacity: 0.2; transition: opacity 1500ms linear; } #card.shown { opacity: 1; }</style></head>
<body><main><h1>Fade</h1><p id="card" style="color:#333">Readable once shown</p></main></body></html>`);
  await page.evaluate(() => {
    getComputedStyle(document.getElementById('card')).opacity; // start the transition from the faded state
    document.getElementById('card').classList.add('shown');
  });
  const { violations } = await auditPage(page);
  assert.equal(violations.length, 0, formatViolations(violations));
  await page.close();
});
