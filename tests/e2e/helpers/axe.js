// The accessibility auditor (axe-core, from node_modules) run inside a
// playwright page with the WCAG 2.0/2.1 level A and AA rules, and axe's
// best-practice rules beside them (heading order, alternative text that only
// repeats the text next to it, landmarks), which the WCAG tags leave out.
//
//   const result = await auditPage(page, {
//     exceptions: [
//       { rule: "color-contrast", target: "#memberStatus", reason: "the status colours are the design's own" },
//       { rule: "color-contrast", within: "#calendar", reason: "a faint decorative backdrop" },
//     ],
//   });
//   assert.deepEqual(result.violations, [], formatViolations(result.violations));
//   result.usedExceptions   // the exceptions that matched something on this page
//
// The auditor is handed to the page as script text through the debugging
// protocol, so no request leaves the browser for it and a page's content
// security policy cannot refuse it.
'use strict';

const fs = require('node:fs');

const AXE_SOURCE = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
const WCAG_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];
const DEFAULT_TAGS = [...WCAG_TAGS, 'best-practice'];

async function injectAxe(page) {
  const present = await page.evaluate(() => typeof window.axe === 'object');
  if (!present) await page.evaluate(AXE_SOURCE);
}

// Each node also lists which of the `within` selectors it sits inside.
async function runAxe(page, tags, within) {
  return page.evaluate(
    async ({ tags, within }) => {
      const results = await window.axe.run(document, {
        runOnly: { type: 'tag', values: tags },
        resultTypes: ['violations'],
        elementRef: true,
      });
      return results.violations.map((violation) => ({
        rule: violation.id,
        impact: violation.impact,
        help: violation.help,
        nodes: violation.nodes.map((node) => ({
          // A node inside a frame or shadow root has a list of selectors; join them.
          target: node.target.map((part) => (Array.isArray(part) ? part.join(' >>> ') : part)).join(' >>> '),
          html: node.html,
          summary: node.failureSummary,
          inside: within.filter((selector) => node.element && node.element.closest(selector)),
        })),
      }));
    },
    { tags, within },
  );
}

// Colours are measured as they are on screen, so the audit waits for the
// page's transitions and finite animations (a dialog fading in) to end.
async function settle(page) {
  await page.evaluate(async () => {
    await document.fonts.ready;
    const finite = document
      .getAnimations()
      .filter((animation) => animation.effect?.getComputedTiming().endTime !== Infinity);
    await Promise.all(finite.map((animation) => animation.finished.catch(() => {})));
  });
}

// An exception names a rule and, optionally, the exact axe target (selector)
// of the one element it excuses, or a `within` selector that excuses every
// element inside that part of the page; with neither it excuses the rule on
// the whole page. Every exception carries the reason it is allowed.
function matches(exception, rule, node) {
  if (exception.rule !== rule) return false;
  if (exception.target !== undefined && exception.target !== node.target) return false;
  return exception.within === undefined || node.inside.includes(exception.within);
}

function checkExceptions(exceptions) {
  for (const exception of exceptions) {
    if (!exception.rule || !exception.reason) {
      throw new Error(`an accessibility exception needs a rule and a reason: ${JSON.stringify(exception)}`);
    }
  }
}

// Runs the audit; resolves with the violations left after the exceptions,
// each with the nodes that still fail, and the exceptions that matched.
async function auditPage(page, { exceptions = [], tags = DEFAULT_TAGS } = {}) {
  checkExceptions(exceptions);
  await injectAxe(page);
  await settle(page);
  const within = [...new Set(exceptions.map((exception) => exception.within).filter(Boolean))];
  const found = await runAxe(page, tags, within);
  const used = new Set();
  const violations = [];
  for (const violation of found) {
    const nodes = violation.nodes.filter((node) => {
      const exception = exceptions.find((candidate) => matches(candidate, violation.rule, node));
      if (exception) used.add(exception);
      return !exception;
    });
    if (nodes.length > 0) violations.push({ ...violation, nodes });
  }
  return { violations, usedExceptions: [...used] };
}

// One paragraph per rule: impact, rule, what it asks, then each failing element.
function formatViolations(violations) {
  return violations
    .map((violation) => {
      const lines = [`[${violation.impact}] ${violation.rule}: ${violation.help}`];
      for (const node of violation.nodes) {
        lines.push(`  at ${node.target}`);
        lines.push(`     ${node.html.replace(/\s+/g, ' ').slice(0, 160)}`);
        if (node.summary) lines.push(...node.summary.split('\n').map((line) => `     ${line.trim()}`));
      }
      return lines.join('\n');
    })
    .join('\n\n');
}

module.exports = { auditPage, formatViolations, WCAG_TAGS, DEFAULT_TAGS };
