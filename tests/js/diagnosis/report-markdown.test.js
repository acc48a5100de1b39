// The report converter: everything escaped first, then headings, bold, table
// rows (one real table per Markdown table), list items, line breaks and the
// three labels; one table of answer -> markup plus hostile input.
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

const CASES = [
  ['empty answer', '', ''],
  ['headings of four levels', '# A\n## B\n### C\n#### D', '<h1>A</h1><br><h2>B</h2><br><h3>C</h3><br><h4>D</h4>'],
  ['a heading needs its space', '###x', '###x'],
  ['bold, shortest runs', '**a** and **b**', '<strong>a</strong> and <strong>b</strong>'],
  ['numbered lines stay text', '1. **电压**：正常', '1. <strong>电压</strong>：正常'],
  [
    'list items with a paragraph between them make one list',
    '- a\n段落\n- b',
    '<ul><li>a</li><br>段落<br><li>b</li></ul>',
  ],
  [
    'a Markdown table: header, separator, data',
    '| 参数 | 值 |\n|------|----|\n| 电压 | 220 |',
    '<table class="analysis-table"><thead><tr><th>参数</th><th>值</th></tr></thead><tbody><tr><td>电压</td><td>220</td></tr></tbody></table>',
  ],
  [
    'rows without a separator stay data rows of one table',
    '| a | b |\n| c | d |',
    '<table class="analysis-table"><tbody><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></tbody></table>',
  ],
  [
    'text around a table',
    '前言\n| a | b |\n后记',
    '前言<br><table class="analysis-table"><tbody><tr><td>a</td><td>b</td></tr></tbody></table><br>后记',
  ],
  ['a single cell is no row', '| 只有一格 |', '| 只有一格 |'],
  [
    'empty cells are dropped',
    '| a || b |',
    '<table class="analysis-table"><tbody><tr><td>a</td><td>b</td></tr></tbody></table>',
  ],
  [
    'labels with either colon',
    '结论：好 日期: 今天 研究员：王',
    '<span class="special-text">结论：</span>好 <span class="special-text">日期:</span> 今天 <span class="special-text">研究员：</span>王',
  ],
  ['white space collapses and is trimmed', '  a \n\n  b  ', 'a <br><br> b'],
];

test('answers and the markup they become', () => {
  for (const [name, answer, html] of CASES) assert.equal(M.parseMarkdown(answer), html, name);
});

test('markup in the answer is shown literally, never interpreted', () => {
  const answer =
    '<img src=x onerror="alert(1)"> **<script>x</script>** | <b>a</b> | "b" |\n- <a href="javascript:1">l</a> & \'q\'';
  const host = page.document.createElement('div');
  host.innerHTML = M.parseMarkdown(answer);
  assert.equal(host.querySelector('img, script, b, a'), null);
  assert.match(host.textContent, /<img src=x onerror="alert\(1\)">/);
  assert.match(host.textContent, /<a href="javascript:1">l<\/a> & 'q'/);
  assert.deepEqual(
    [...host.querySelectorAll('td')].map((td) => td.textContent),
    ['<b>a</b>', '"b"'],
  );
});

test('escapeHtml replaces the five characters; an empty input stays empty', () => {
  assert.equal(M.escapeHtml('<a href="x">\'&\'</a>'), '&lt;a href=&quot;x&quot;&gt;&#039;&amp;&#039;&lt;/a&gt;');
  assert.equal(M.escapeHtml(''), '');
  assert.equal(M.escapeHtml(null), '');
});
