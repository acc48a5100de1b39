// What the chat's workspace bar (☰ ⤓ 🔍 ⌨) has beneath it, shared by the
// Chromium and the shell-window tests: a conversation long enough to scroll,
// and a page function that scrolls it half-way and lists what of the
// conversation lies under the bar (every few pixels of its box).
'use strict';

const LONG_CONVERSATION = Array.from({ length: 12 }, (_, index) => [
  { role: 'user', content: `第 ${index + 1} 个问题：功率因数低怎么办？` },
  { role: 'assistant', content: `回答 ${index + 1}：` + '建议投入无功补偿装置，并检查电容器组的运行温度。'.repeat(6) },
]).flat();

// Runs in the page once the conversation shows.
function conversationBeneathBar() {
  const list = document.getElementById('chat-messages');
  list.scrollTop = Math.round(list.scrollHeight / 2);
  const bar = document.getElementById('chat-workspace-bar').getBoundingClientRect();
  const beneath = new Set();
  for (let x = bar.left + 1; x < bar.right; x += 5) {
    for (let y = bar.top + 1; y < bar.bottom; y += 4) {
      for (const node of document.elementsFromPoint(x, y)) {
        if (list.contains(node)) beneath.add(node === list ? '#chat-messages' : node.className || node.tagName);
      }
    }
  }
  return {
    barShown: bar.width > 0 && bar.height > 0,
    beneath: [...beneath],
    listTop: list.getBoundingClientRect().top,
    barBottom: bar.bottom,
  };
}

module.exports = { LONG_CONVERSATION, conversationBeneathBar };
