// The chat's Markdown renderer: escaping first, then one pass over the lines.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('../helpers/load-page.js');

const { CASES } = require('./support/markdown-cases.js');

test('renderMarkdown', async (t) => {
  const page = await loadPage({ url: 'https://tools.example.com/pages/search.html', scripts: ['assets/js/chat/markdown.js'] });
  t.after(() => page.close());
  for (const { name, text, html } of CASES) {
    await t.test(name, () => {
      assert.equal(page.window.renderMarkdown(text), html);
    });
  }

  await t.test('no model output becomes an element other than the renderer\'s own', () => {
    const hostile = '<script>alert(1)</script>\n**<b onclick=x>粗</b>**\n- <a href="javascript:x">链接</a>\n# <iframe>';
    const holder = page.document.createElement('div');
    holder.innerHTML = page.window.renderMarkdown(hostile);
    const tags = new Set([...holder.querySelectorAll('*')].map((node) => node.tagName.toLowerCase()));
    assert.deepEqual([...tags].sort(), ['h1', 'li', 'p', 'strong', 'ul']);
  });
});
