// The report's answer as markup: the one Markdown path with line breaks kept,
// the report's table style and the three labels; one table of answer ->
// markup plus hostile input.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openEngine } = require('./support.js');

let page;
let M;
test.before(async () => {
  page = await openEngine();
  M = page.window.DiagnosisMarkdown;
});
test.after(() => page.close());

// The page set's Markdown (marked's rules), one answer per case, compared
// without the line ends between tags. Before the reports went through the one
// Markdown path, numbered lines stayed text, "|" rows without a delimiter row
// were tables, and every line end was a break; those cases now read as
// Markdown says.
const CASES = [
  ['empty answer', '', ''],
  ['headings of four levels', '# A\n## B\n### C\n#### D', '<h1>A</h1><h2>B</h2><h3>C</h3><h4>D</h4>'],
  ['a heading needs its space', '###x', '<p>###x</p>'],
  ['bold, shortest runs', '**a** and **b**', '<p><strong>a</strong> and <strong>b</strong></p>'],
  ['numbered lines are a numbered list', '1. **电压**：正常', '<ol><li><strong>电压</strong>：正常</li></ol>'],
  ['a line right after an item continues it', '- a\n段落\n- b', '<ul><li>a<br>段落</li><li>b</li></ul>'],
  [
    "a Markdown table: header, separator, data, in the report's table style",
    '| 参数 | 值 |\n|------|----|\n| 电压 | 220 |',
    '<table class="analysis-table"><thead><tr><th>参数</th><th>值</th></tr></thead><tbody><tr><td>电压</td><td>220</td></tr></tbody></table>',
  ],
  ['rows without a delimiter row are text', '| a | b |\n| c | d |', '<p>| a | b |<br>| c | d |</p>'],
  [
    'labels with either colon, outside code only',
    '结论：好 日期: 今天 研究员：王 `结论：x`',
    '<p><span class="special-text">结论：</span>好 <span class="special-text">日期:</span> 今天 ' +
      '<span class="special-text">研究员：</span>王 <code>结论：x</code></p>',
  ],
  [
    'a line end is a break, a blank line a new paragraph',
    '第一行\n第二行\n\n  第二段',
    '<p>第一行<br>第二行</p><p>第二段</p>',
  ],
];

const compact = (html) => html.replace(/>\s+</g, '><');

test('answers and the markup they become', () => {
  for (const [name, answer, html] of CASES) assert.equal(compact(M.parseMarkdown(answer)), html, name);
});

test('markup in the answer is shown literally, never interpreted', () => {
  const answer =
    '<img src=x onerror="alert(1)"> **<script>x</script>**\n\n| <b>a</b> | "b" |\n|---|---|\n| [x](javascript:1) | c |\n\n' +
    '- <a href="javascript:1">l</a> & \'q\'';
  const host = page.document.createElement('div');
  host.innerHTML = M.parseMarkdown(answer);
  assert.equal(host.querySelector('img, script, b'), null);
  assert.equal(host.querySelector('a[href]'), null, 'no link to anything but the web or mail');
  assert.match(host.textContent, /<img src=x onerror="alert\(1\)">/);
  assert.match(host.textContent, /<a href="javascript:1">l<\/a> & 'q'/);
  assert.deepEqual(
    [...host.querySelectorAll('th, td')].map((cell) => cell.textContent),
    ['<b>a</b>', '"b"', 'x', 'c'],
  );
});

test('escapeHtml replaces the five characters; an empty input stays empty', () => {
  assert.equal(M.escapeHtml('<a href="x">\'&\'</a>'), '&lt;a href=&quot;x&quot;&gt;&#039;&amp;&#039;&lt;/a&gt;');
  assert.equal(M.escapeHtml(''), '');
  assert.equal(M.escapeHtml(null), '');
});
