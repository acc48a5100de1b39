// The chat's Markdown renderer: escaping first, then one pass over the lines.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('../helpers/load-page.js');

const { CASES } = require('./support/markdown-cases.js');

test('renderMarkdown', async (t) => {
  const page = await loadPage({
    url: 'https://tools.example.com/pages/search.html',
    scripts: ['assets/js/escape-html.js', 'assets/js/chat/markdown.js'],
  });
  t.after(() => page.close());
  for (const { name, text, html } of CASES) {
    await t.test(name, () => {
      assert.equal(page.window.renderMarkdown(text), html);
    });
  }

  await t.test("no model output becomes an element other than the renderer's own", () => {
    const hostile = '<script>alert(1)</script>\n**<b onclick=x>粗</b>**\n- <a href="javascript:x">链接</a>\n# <iframe>';
    const holder = page.document.createElement('div');
    holder.innerHTML = page.window.renderMarkdown(hostile);
    const tags = new Set([...holder.querySelectorAll('*')].map((node) => node.tagName.toLowerCase()));
    assert.deepEqual([...tags].sort(), ['h1', 'li', 'p', 'strong', 'ul']);
  });
});

test('direction overrides and invisible spaces in an answer show as codes, whole and streamed', async () => {
  const page = await loadPage({
    url: 'https://tools.example.com/pages/search.html',
    scripts: ['assets/js/visible-controls.js', 'assets/js/escape-html.js', 'assets/js/chat/markdown.js', 'assets/js/chat/streaming-render.js'],
  });
  const answer = '附件 cv\u202Efdp.exe\n- 隐\u200B藏 \u2066x\u2069 👨\u200D🔧';
  const expected = '<p>附件 cv⟨U+202E⟩fdp.exe</p><ul><li>隐⟨U+200B⟩藏 ⟨U+2066⟩x⟨U+2069⟩ 👨\u200D🔧</li></ul>';
  assert.equal(page.window.renderMarkdown(answer), expected);
  const streamed = page.document.createElement('div');
  const view = page.window.KavelApp.streamingRender.into(streamed);
  for (let end = 1; end <= answer.length; end += 3) view.update(answer.slice(0, end));
  view.update(answer);
  assert.equal(streamed.innerHTML, expected);
  page.close();
});
