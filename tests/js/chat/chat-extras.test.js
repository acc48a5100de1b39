// The pending image and the web-search flag: what rides on every request and
// how the page's previews and switches follow them.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadClient, plain } = require('./support/client.js');

const MARKUP = `
  <div id="ai-image-preview-bar" class="ai-image-preview-bar" hidden></div>
  <div id="ai-image-preview-bar-chat" class="ai-image-preview-bar" hidden></div>
  <button data-web-search-toggle class="suggestion-web-switch">关闭</button>
  <button data-web-search-toggle id="plain-switch"></button>
  <input type="file" id="image-input" accept="image/*">`;
const IMAGE = 'data:image/png;base64,iVBORw0KGgo=';

function previews(page) {
  return [...page.document.querySelectorAll('.ai-image-preview-bar')].map((bar) => ({
    hidden: bar.hidden,
    image: bar.querySelector('img') ? bar.querySelector('img').getAttribute('src') : null,
  }));
}

test('a pending image shows in both previews, rides on the extras, and its × clears it', async () => {
  const page = await loadClient({ body: MARKUP });
  const client = page.window.AIProxy;
  assert.deepEqual(plain(client.getChatExtras()), { image: null, web_search: false });

  client.setPendingImage(IMAGE);
  assert.deepEqual(previews(page), [
    { hidden: false, image: IMAGE },
    { hidden: false, image: IMAGE },
  ]);
  assert.deepEqual(plain(client.getChatExtras()), { image: IMAGE, web_search: false });

  page.document.querySelector('#ai-image-preview-bar-chat .ai-image-preview-clear').click();
  assert.deepEqual(previews(page), [
    { hidden: true, image: null },
    { hidden: true, image: null },
  ]);
  assert.equal(client.state.pendingImage, null);

  client.setPendingImage('');
  assert.equal(client.state.pendingImage, null, 'an empty image counts as none');
  page.close();
});

test('the web-search switches all follow the flag', async () => {
  const page = await loadClient({ body: MARKUP });
  const switches = () =>
    [...page.document.querySelectorAll('[data-web-search-toggle]')].map((node) => ({
      active: node.classList.contains('web-search-active'),
      pressed: node.getAttribute('aria-pressed'),
      text: node.textContent,
    }));
  page.document.getElementById('plain-switch').click();
  assert.deepEqual(switches(), [
    { active: true, pressed: 'true', text: '开启' },
    { active: true, pressed: 'true', text: '' },
  ]);
  assert.equal(page.window.AIProxy.getChatExtras().web_search, true);
  assert.equal(page.window.AIProxy.toggleWebSearch(), false);
  assert.deepEqual(switches(), [
    { active: false, pressed: 'false', text: '关闭' },
    { active: false, pressed: 'false', text: '' },
  ]);
  page.close();
});

test('picking a file that is not an image alerts and leaves the pending image alone', async () => {
  const alerts = [];
  const page = await loadClient({ body: MARKUP, globals: { alert: (text) => alerts.push(text) } });
  page.window.AIProxy.setPendingImage(IMAGE);
  const input = page.document.getElementById('image-input');
  const notes = new page.window.File(['巡检记录'], 'notes.txt', { type: 'text/plain' });
  Object.defineProperty(input, 'files', { configurable: true, value: [notes] });
  input.dispatchEvent(new page.window.Event('change'));
  await page.waitFor(() => alerts.length > 0);
  assert.deepEqual(alerts, ['请选择图片文件']);
  assert.equal(page.window.AIProxy.state.pendingImage, IMAGE);
  page.close();
});

test('picking an image makes it the pending image as a data URL', async () => {
  const page = await loadClient({ body: MARKUP });
  const input = page.document.getElementById('image-input');
  const photo = new page.window.File([new Uint8Array([0x89, 0x50, 0x4e, 0x47])], 'meter.png', { type: 'image/png' });
  Object.defineProperty(input, 'files', { configurable: true, value: [photo] });
  input.dispatchEvent(new page.window.Event('change'));
  const pending = await page.waitFor(() => page.window.AIProxy.state.pendingImage);
  assert.equal(pending, 'data:image/png;base64,iVBORw==');
  page.close();
});

test('reading without a file rejects with "未选择文件"', async () => {
  const page = await loadClient();
  await assert.rejects(page.window.AIProxy.readFileAsDataUrl(null), (error) => error.message === '未选择文件');
  page.close();
});
