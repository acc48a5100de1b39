// Richer answers: tables, code, links and formulas render, hostile Markdown
// stays inert, and a streamed rich answer equals a full render after every
// piece. (Answers line by line: markdown.test.js.)
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { rendererPage } = require('./support/answer-renderer.js');

async function richPage() {
  const page = await rendererPage();
  assert.deepEqual(page.errors, []);
  return page;
}

test('three backticks open a code block (a line of backticks was a paragraph before)', async () => {
  const page = await richPage();
  const holder = page.document.createElement('div');
  holder.innerHTML = page.window.renderMarkdown('```\nconst x = 1;\n```');
  assert.equal(holder.querySelector('pre code').textContent, 'const x = 1;');
  assert.equal(holder.querySelectorAll('p').length, 0);
  page.close();
});

const RICH = [
  {
    name: 'a limits table with alignment and inline code',
    text: '| 电压等级 | 允许偏差 |\n|---|:-:|\n| 10 kV | ±7% |\n| 380 V | `+7%/-10%` |',
    check: (root) => {
      assert.deepEqual(
        [...root.querySelectorAll('th')].map((cell) => cell.textContent),
        ['电压等级', '允许偏差'],
      );
      assert.equal(root.querySelectorAll('tbody tr').length, 2);
      assert.equal(root.querySelector('td code').textContent, '+7%/-10%');
    },
  },
  {
    name: 'a "|" line without a delimiter row stays a paragraph',
    text: '| 不是表格 |\n下一行',
    check: (root) =>
      assert.deepEqual(
        [...root.children].map((node) => node.tagName),
        ['P', 'P'],
      ),
  },
  {
    name: 'fenced code keeps its text, language and a copy button',
    text: '```ini\n[relay]\nI> = 1.2 <b>\n```',
    check: (root) => {
      assert.equal(root.querySelector('pre code').textContent, '[relay]\nI> = 1.2 <b>');
      assert.equal(root.querySelector('pre code').className, 'language-ini');
      assert.ok(root.querySelector('.chat-code-block button.chat-code-copy'));
    },
  },
  {
    name: 'an unclosed fence runs to the end as code',
    text: '设置：\n```\nCT=600/5',
    check: (root) => assert.equal(root.querySelector('pre code').textContent, 'CT=600/5'),
  },
  {
    name: 'inline and display formulas go through KaTeX',
    text: '功率 $P = \\sqrt{3} U I \\cos\\varphi$\n$$\nTHD = \\frac{\\sqrt{\\sum U_h^2}}{U_1}\n$$',
    check: (root) => {
      assert.ok(root.querySelector('p .katex'), 'inline formula');
      assert.ok(root.querySelector('.chat-formula .katex-display'), 'display formula');
    },
  },
  {
    name: 'a formula may end with an escaped character',
    text: '不平衡度 $\\varepsilon = 2\\%$ 以内',
    check: (root) => assert.ok(root.querySelector('p .katex'), root.innerHTML),
  },
  {
    name: 'money is not a formula',
    text: '电费 $5 和 $6',
    check: (root) => assert.equal(root.querySelector('.katex'), null),
  },
  {
    name: 'a safe link opens outside the app',
    text: '参见 [GB/T 12325](https://std.example.org/12325)',
    check: (root) => {
      const link = root.querySelector('a');
      assert.equal(link.getAttribute('href'), 'https://std.example.org/12325');
      assert.equal(link.getAttribute('target'), '_blank');
      assert.match(link.getAttribute('rel'), /\bnoopener\b/);
    },
  },
  {
    name: 'a bare e-mail address is a mail link, on a line of its own too',
    text: '写信 ops@plant.example 联系',
    check: (root) => {
      const link = root.querySelector('p a');
      assert.equal(link.getAttribute('href'), 'mailto:ops@plant.example');
      assert.equal(link.getAttribute('target'), '_blank');
    },
  },
  {
    name: 'bold and lists keep working beside inline code',
    text: '- **注意** `CT` 极性\n1. 看 [说明](https://a.example)',
    check: (root) => {
      assert.equal(root.querySelector('ul li strong').textContent, '注意');
      assert.equal(root.querySelector('ul li code').textContent, 'CT');
      assert.equal(root.querySelector('ol li a').textContent, '说明');
    },
  },
];

const HOSTILE = [
  '<script>window.owned = 1</script>',
  '<img src=x onerror="window.owned = 1">',
  '[点我](javascript:window.owned=1)',
  '[点我](JaVaScRiPt:window.owned=1) `x`',
  '[data](data:text/html,<script>window.owned=1</script>) `x`',
  '![图](javascript:window.owned=1)',
  '<svg onload="window.owned=1"><circle r=1 /></svg> `x`',
  '| a | b |\n|---|---|\n| <img src=x onerror=window.owned=1> | [x](javascript:window.owned=1) |',
  '$\\href{javascript:window.owned=1}{点}$',
  '$$\n\\url{javascript:window.owned=1}\n$$',
  '$\\htmlClass{x}{y} \\includegraphics{https://tracker.example/a.png}$',
  '```"><img src=x onerror=window.owned=1>\ncode\n```',
  '<a href="javascript:window.owned=1">链接</a> `x`',
  '[x](https://a.example "t\\" onmouseover=\\"window.owned=1")',
];

test('rich answers', async (t) => {
  const page = await richPage();
  t.after(() => page.close());
  const { window, document } = page;
  for (const { name, text, check } of RICH) {
    await t.test(name, () => {
      const root = document.createElement('div');
      root.innerHTML = window.renderMarkdown(text);
      check(root);
    });
  }

  await t.test('hostile Markdown stays inert', () => {
    for (const text of HOSTILE) {
      const root = document.createElement('div');
      root.innerHTML = window.renderMarkdown(text);
      for (const node of root.querySelectorAll('*')) {
        const tag = node.tagName.toLowerCase();
        assert.ok(
          !['script', 'iframe', 'img', 'object', 'embed', 'form', 'style', 'foreignobject'].includes(tag),
          `${tag} from ${text}`,
        );
        for (const attribute of node.attributes) {
          assert.ok(!/^on/i.test(attribute.name), `${attribute.name} from ${text}`);
          if (['href', 'src', 'xlink:href', 'action'].includes(attribute.name.toLowerCase())) {
            assert.match(attribute.value, /^(https?:|mailto:)/i, `${attribute.name}="${attribute.value}" from ${text}`);
          }
        }
        if (tag === 'a' && node.hasAttribute('href')) assert.match(node.getAttribute('rel'), /\bnoopener\b/);
      }
    }
  });
});

// Deterministic cuts of 1 to 7 characters in turn.
function* pieces(text) {
  let size = 1;
  for (let start = 0; start < text.length; start += size, size = (size % 7) + 1) yield text.slice(start, start + size);
}

const STREAMED = [
  '## 限值\n| 电压等级 | 允许偏差 |\n|---|---|\n| 10 kV | ±7% |\n| 380 V | +7%/-10% |\n\n结论：**合格**',
  '配置如下：\n```ini\n[relay]\nI>=1.2\n```\n- 完成 `检查`\n- 再看',
  '公式 $U_{unb} = \\frac{U_2}{U_1}$ 用于\n$$\n\\varepsilon = 2\\%\n$$\n| 只有一行 |\n普通\n',
  '表格结尾\n| a | b |\n|---|---|\n| 1 | 2 |',
  '\r\n- 甲\r\n```\r\nx\r\n```\r\n',
];

test('a streamed rich answer equals a full render after every piece', async (t) => {
  const page = await richPage();
  t.after(() => page.close());
  const { window, document } = page;
  const view = document.getElementById('view');
  const whole = document.getElementById('whole');
  for (const text of STREAMED) {
    await t.test(JSON.stringify(text.slice(0, 24)), () => {
      const render = window.KavelApp.streamingRender.into(view);
      let sofar = '';
      for (const piece of pieces(text)) {
        sofar += piece;
        render.update(sofar);
        whole.innerHTML = window.renderMarkdown(sofar);
        assert.equal(view.innerHTML, whole.innerHTML, `after ${JSON.stringify(sofar)}`);
      }
    });
  }

  await t.test('a finished table and code block are left in place while the answer grows', () => {
    const render = window.KavelApp.streamingRender.into(view);
    render.update('| a | b |\n|---|---|\n| 1 | 2 |\n\n```\nx\n```\n');
    const table = view.querySelector('table');
    const code = view.querySelector('pre');
    render.update('| a | b |\n|---|---|\n| 1 | 2 |\n\n```\nx\n```\n之后的文字');
    assert.equal(view.querySelector('table'), table);
    assert.equal(view.querySelector('pre'), code);
  });
});
