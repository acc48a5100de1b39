// The incremental render of a streamed answer: after every piece the element
// holds what a full render of the text so far gives, whatever the cuts.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { rendererPage } = require('./support/answer-renderer.js');
const { openChat } = require('./support/chat-page.js');
const { streamResponse, readsOf, answerStream } = require('./support/streams.js');

const TEXTS = [
  { name: 'paragraphs, headings and bold', text: '## 标题\n\n第一段**加粗**文字。\n### 小节\n结论' },
  { name: 'lists of both kinds closing each other', text: '1. 断开\n2. 验电\n- 挂牌\n* 警示\n3. 接地\n\n完成' },
  { name: 'Windows and old Mac line ends', text: '第一行\r\n第二行\r第三行\r\n\r\n- 项\r\n- 项二\r' },
  { name: 'markup and quotes stay text', text: '<b>粗</b> & "引号" \'单\'\n- <i>x</i>\n**<script>**' },
  { name: 'trailing line ends and blank lines', text: '\n\n  \n答\n\n\n' },
  { name: 'a list that ends the answer', text: '要点：\n- 一\n- 二\n- 三' },
  { name: 'asterisks that become bold or bullets only later', text: '* \n*\n** 不是 **\n*a*\n**粗**体' },
];

// Deterministic cuts: every length from 1 to 7 characters in turn, and single characters.
function cuts(text, mode) {
  const pieces = [];
  let size = 1;
  for (let start = 0; start < text.length;) {
    const length = mode === 'characters' ? 1 : size;
    pieces.push(text.slice(start, start + length));
    start += length;
    size = (size % 7) + 1;
  }
  return pieces;
}

test('piece by piece, the incremental render equals a full render', async (t) => {
  const page = await rendererPage();
  const { document, window } = page;
  const view = document.getElementById('view');
  const whole = document.getElementById('whole');
  for (const { name, text } of TEXTS) {
    for (const mode of ['characters', 'mixed']) {
      await t.test(`${name} (${mode})`, () => {
        view.innerHTML = '<div class="model-card-loading">…</div>';
        const render = window.KavelApp.streamingRender.into(view);
        assert.equal(view.textContent, '…', 'the waiting dots stay until the first piece');
        let sofar = '';
        for (const piece of cuts(text, mode)) {
          sofar += piece;
          render.update(sofar);
          whole.innerHTML = window.renderMarkdown(sofar);
          assert.equal(view.innerHTML, whole.innerHTML, `after ${JSON.stringify(sofar)}`);
        }
      });
    }
  }

  await t.test('a text that does not continue the last one is rendered whole again', () => {
    const render = window.KavelApp.streamingRender.into(view);
    render.update('- 甲\n- 乙');
    render.update('全新的回答');
    assert.equal(view.innerHTML, '<p>全新的回答</p>');
  });

  await t.test('complete lines are left in place: only the growing line is rebuilt', () => {
    const render = window.KavelApp.streamingRender.into(view);
    render.update('第一段\n- 项');
    const paragraph = view.firstChild;
    render.update('第一段\n- 项一\n- 项二');
    assert.equal(view.firstChild, paragraph);
    const firstItem = view.querySelector('li');
    const list = view.querySelector('ul');
    render.update('第一段\n- 项一\n- 项二\n- 项三');
    assert.equal(view.querySelector('ul'), list, 'the list element is kept');
    assert.equal(view.querySelector('li'), firstItem, 'a complete item is kept');
    assert.equal(view.firstChild, paragraph, 'the paragraph is kept');
  });
  page.close();
});

test('a streamed answer on the chat page ends as the full render of the answer', async () => {
  const pieces = ['## 处置', '步骤\n1. 断开', '上级开关\r', '\n2. **验电**', '\n- 挂牌\n\n完成'];
  const page = await openChat({
    selectedModel: 'qwen',
    upstream: (call) => streamResponse(readsOf(answerStream(pieces), 5), { signal: call.init.signal }),
  });
  await page.ask('跳闸了', { from: 'initial' });
  await page.settled();
  const content = page.document.querySelector('.message.assistant.qwen .message-content');
  const whole = page.document.createElement('div');
  whole.innerHTML = page.window.renderMarkdown(pieces.join(''));
  assert.equal(content.innerHTML, whole.innerHTML);
  assert.equal(page.stored()[1].content, pieces.join(''));
  page.close();
});
