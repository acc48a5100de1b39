// The chat's answers, line by line: each line's markup as the chat has always
// shown it (one table of cases), and no model output becoming markup.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { rendererPage, shown } = require('./support/answer-renderer.js');

const { CASES, NOW_A_CODE_BLOCK } = require('./support/markdown-cases.js');

test('renderMarkdown', async (t) => {
  const page = await rendererPage();
  t.after(() => page.close());
  assert.deepEqual(page.errors, []);
  const { window, document } = page;
  for (const { name, text, html } of CASES) {
    if (name === NOW_A_CODE_BLOCK) continue;
    await t.test(name, () => {
      assert.equal(shown(document, window.renderMarkdown(text)), shown(document, html));
    });
  }

  await t.test(
    'a line whose only Markdown is bold, closed or still arriving, reads as the one Markdown path has it',
    () => {
      for (const line of [
        'a **b** c',
        '** 不是 **',
        'x **y **z',
        '**粗**体',
        '**结论：**合格',
        '投入**无功补偿**装置 "q" \'s',
        '**a** and **b**',
        '重瓦斯保护动作意味着**变压',
        '** 开头',
      ]) {
        const path = window.KavelMarkdown.inlineHtml(line, { formulas: true, boldOnly: true });
        assert.equal(shown(document, window.renderMarkdown(line)), shown(document, '<p>' + path + '</p>'), line);
      }
    },
  );

  await t.test("no model output becomes an element other than the renderer's own", () => {
    const hostile = '<script>alert(1)</script>\n**<b onclick=x>粗</b>**\n- <a href="javascript:x">链接</a>\n# <iframe>';
    const holder = document.createElement('div');
    holder.innerHTML = window.renderMarkdown(hostile);
    const tags = new Set([...holder.querySelectorAll('*')].map((node) => node.tagName.toLowerCase()));
    assert.deepEqual([...tags].sort(), ['h1', 'li', 'p', 'strong', 'ul']);
  });
});

test('direction overrides and invisible spaces in an answer show as codes, whole and streamed', async () => {
  const page = await rendererPage();
  const answer = '附件 cv\u202Efdp.exe\n- 隐\u200B藏 \u2066x\u2069 👨\u200D🔧\n`cv\u202Efdp.exe`';
  const expected =
    '<p>附件 cv⟨U+202E⟩fdp.exe</p><ul><li>隐⟨U+200B⟩藏 ⟨U+2066⟩x⟨U+2069⟩ 👨\u200D🔧</li></ul>' +
    '<p><code>cv⟨U+202E⟩fdp.exe</code></p>';
  assert.equal(shown(page.document, page.window.renderMarkdown(answer)), expected);
  const streamed = page.document.createElement('div');
  const view = page.window.KavelApp.streamingRender.into(streamed);
  for (let end = 1; end <= answer.length; end += 3) view.update(answer.slice(0, end));
  view.update(answer);
  assert.equal(streamed.innerHTML, expected);
  page.close();
});
