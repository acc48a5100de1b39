// The page set's one Markdown path (answer-markdown.js) on its own: the
// options, what an answer cannot forge or reach, and the text shown without
// the libraries. The pages' own looks are tested with each page (chat,
// diagnosis report, SCADA wall).
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('../helpers/load-page.js');

const LIBRARIES = [
  'assets/vendor/marked/marked.umd.js',
  'assets/vendor/dompurify/purify.min.js',
  'assets/vendor/katex/katex.min.js',
];

async function markdownPage(libraries = LIBRARIES) {
  const page = await loadPage({
    url: 'https://tools.example.com/pages/search.html',
    scripts: ['assets/js/escape-html.js', ...libraries, 'assets/js/answer-markdown.js'],
  });
  assert.deepEqual(page.errors, []);
  return page;
}

const OPTIONS = [
  ['plain', '*斜* **粗** $x$\n下一行', {}, '<p><em>斜</em> <strong>粗</strong> $x$\n下一行</p>'],
  ['bold only', '*斜* **粗**', { boldOnly: true }, '<p>*斜* <strong>粗</strong></p>'],
  ['line breaks', '一\n二', { breaks: true }, '<p>一<br>二</p>'],
];

test('options', async (t) => {
  const page = await markdownPage();
  t.after(() => page.close());
  for (const [name, text, options, html] of OPTIONS) {
    await t.test(name, () => assert.equal(page.window.KavelMarkdown.toHtml(text, options).trim(), html));
  }
  await t.test('formulas', () => {
    const holder = page.document.createElement('div');
    holder.innerHTML = page.window.KavelMarkdown.inlineHtml('功率 $P = UI$', { formulas: true });
    assert.ok(holder.querySelector('.katex'), holder.innerHTML);
  });
});

test('an answer cannot forge a formula mark or reach the page purifier', async () => {
  const page = await markdownPage();
  const { window, document } = page;
  const forged = ['0', 'a:0', 'x'.repeat(12) + ':0'].map((key) => '\u2063' + key + '\u2063').join(' ');
  const html = window.KavelMarkdown.inlineHtml('$y$ ' + forged, { formulas: true });
  const holder = document.createElement('div');
  holder.innerHTML = html;
  assert.equal(holder.querySelectorAll('.katex').length, 1, 'only the one real formula');
  assert.ok(holder.textContent.includes(forged), 'the forged marks stay text');
  // The page's own DOMPurify keeps its defaults: the answer rules live in a purifier of their own.
  window.KavelMarkdown.toHtml('[a](https://a.example)');
  assert.equal(window.DOMPurify.sanitize('<a href="https://a.example">a</a>'), '<a href="https://a.example">a</a>');
  assert.equal(window.DOMPurify.sanitize('<p class="c">x</p>'), '<p class="c">x</p>');
  page.close();
});

test('without marked and DOMPurify an answer is escaped text with its line breaks', async () => {
  const page = await markdownPage([]);
  assert.equal(page.window.KavelMarkdown.toHtml('<b>粗</b>\r\n**x**'), '&lt;b&gt;粗&lt;/b&gt;<br>**x**');
  page.close();
});
