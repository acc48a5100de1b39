// The main chat page's chat bar in the chosen expert's colours (jsdom): the
// colour class follows the choice, from storage at load and from either
// selector, while the send label and the placeholder keep the main page's
// own rules, and the meeting input mode sits on top of it.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openChat } = require('./support/chat-page.js');

function themeClasses(node) {
  return [...node.classList].filter((name) => name.startsWith('expert-theme-'));
}

function chatBar(page) {
  const { document } = page;
  const bar = document.querySelector('.chat-mode-input-wrapper');
  return {
    themes: themeClasses(bar),
    pending: bar.classList.contains('meeting-pending'),
    sendLabel: document.querySelector('#sendButton .send-label').textContent,
    sendIcon: !!document.querySelector('#sendButton .fa-paper-plane'),
    placeholder: document.getElementById('messageInput').placeholder,
  };
}

const PLAIN = { sendLabel: '发送', sendIcon: true, placeholder: '请输入您的问题或指令...' };

test('search.html: the stored expert colours the chat bar at load; the send label and placeholder stay', async () => {
  const page = await openChat({ storage: { selectedExpert: 'protection' } });
  assert.deepEqual(chatBar(page), { themes: ['expert-theme-protection'], pending: false, ...PLAIN });
  assert.equal(
    page.document.getElementById('chat-input-container'),
    null,
    'the main page has no older input container',
  );
  page.close();
});

test('search.html: a stored key that is no expert leaves the bar uncoloured', async () => {
  const page = await openChat({ storage: { selectedExpert: 'constructor' } });
  assert.deepEqual(chatBar(page).themes, []);
  page.close();
});

test('search.html: choosing from either selector swaps the colours; none removes them', async () => {
  const page = await openChat();
  const { document } = page;
  const pick = (selector, expert) => document.querySelector(`#${selector} [data-expert="${expert}"]`).click();
  assert.deepEqual(chatBar(page).themes, []);
  for (const [selector, expert] of [
    ['initial-expert-selector-dropdown', 'distribution'],
    ['expert-selector-dropdown', 'power_quality'],
    ['initial-expert-selector-dropdown', 'scada'],
    ['expert-selector-dropdown', 'standards'],
  ]) {
    pick(selector, expert);
    assert.deepEqual(chatBar(page), { themes: ['expert-theme-' + expert], pending: false, ...PLAIN }, expert);
  }
  pick('expert-selector-dropdown', 'none');
  assert.deepEqual(chatBar(page), { themes: [], pending: false, ...PLAIN });
  page.close();
});

test('search.html: the meeting input mode goes over the expert colours and leaves them when it ends', async () => {
  const page = await openChat({ storage: { selectedExpert: 'scada' } });
  page.window.enterMeetingInputMode();
  const pending = chatBar(page);
  assert.deepEqual([pending.themes, pending.pending, pending.sendLabel], [['expert-theme-scada'], true, '开始会议']);
  assert.equal(pending.placeholder, '请在此输入会议议题（例如：园区配电房谐波超标排查）...');
  page.window.clearMeetingInputMode();
  assert.deepEqual(chatBar(page), { themes: ['expert-theme-scada'], pending: false, ...PLAIN });
  page.close();
});
