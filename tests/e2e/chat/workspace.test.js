// The chat workspace's additions in Chromium against the real quorvex-server:
// rich answers (and hostile ones kept inert), the conversations drawer,
// export, regenerate with previous / next, search and the shortcuts. The
// answers come from a proxy answer the test writes (the page's request is
// answered in the browser), so each test chooses its Markdown.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { openChatSite, chatState, ask, settled, screenshot } = require('./support.js');
const { LONG_CONVERSATION, conversationBeneathBar } = require('./bar-backing.js');

const ONE_MODEL = { selectedModel: 'qwen' };

const RICH_ANSWER = [
  '## GB/T 12325 供电电压偏差限值',
  '| 电压等级 | 允许偏差 |',
  '|---|:-:|',
  '| 35 kV 及以上 | 正负偏差绝对值之和 ≤ 10% |',
  '| 10 kV 及以下三相 | ±7% |',
  '| 220 V 单相 | +7%, -10% |',
  '',
  '不平衡度 $\\varepsilon_U = \\frac{U_2}{U_1} \\times 100\\%$，总谐波畸变率：',
  '$$',
  'THD_u = \\frac{\\sqrt{\\sum_{h=2}^{\\infty} U_h^2}}{U_1} \\times 100\\%',
  '$$',
  '```ini',
  '[overcurrent]',
  'pickup = 1.2 * In',
  '```',
  '- 检查 `CT` 极性，参见 [说明](https://std.example.org/12325)',
].join('\n');

const HOSTILE_ANSWER = [
  '<script>window.owned = "script"</script>',
  '<img src=x onerror="window.owned = \'onerror\'">',
  '[点我](javascript:window.owned="link")',
  '<svg onload="window.owned = \'svg\'"><circle r="4"/></svg> `x`',
  '$\\href{javascript:window.owned="href"}{公式链接}$ $\\url{javascript:window.owned="url"}$',
].join('\n');

// The proxy's answer, as server-sent events, from a queue of texts (the last one repeats).
async function answerWith(page, texts) {
  const queue = [...texts];
  await page.route(
    (url) => url.pathname === '/api/proxy',
    (route) => {
      const text = queue.length > 1 ? queue.shift() : queue[0];
      const pieces = text.match(/[\s\S]{1,7}/g) || [];
      const body =
        pieces.map((piece) => `data: ${JSON.stringify({ choices: [{ delta: { content: piece } }] })}\n\n`).join('') +
        'data: [DONE]\n\n';
      return route.fulfill({ status: 200, headers: { 'content-type': 'text/event-stream' }, body });
    },
  );
}

async function openChat(site, storage = ONE_MODEL) {
  const member = await site.newMember();
  const page = await site.newTab(member, { storage });
  await page.goto(site.url('/pages/search.html'));
  await page.waitForSelector('#chat-workspace-bar', { state: 'attached' });
  return page;
}

test('chat workspace', async (t) => {
  const site = await openChatSite();
  t.after(() => site.close());

  await t.test('a rich answer shows a table, formulas, code with a copy button and an outside link', async () => {
    const page = await openChat(site);
    await answerWith(page, [RICH_ANSWER]);
    await ask(page, '电压偏差限值是多少？', { from: 'initial' });
    const state = await settled(page);
    assert.deepEqual(state.stored[1], { role: 'assistant', content: RICH_ANSWER });
    const seen = await page.evaluate(() => {
      const answer = document.querySelector('#chat-messages .message.assistant .message-content');
      const whole = document.createElement('div');
      whole.innerHTML = window.renderMarkdown(
        document.querySelector('#chat-messages .message.assistant')
          ? JSON.parse(localStorage.getItem('chatHistory'))[1].content
          : '',
      );
      const link = answer.querySelector('a');
      return {
        streamedEqualsWhole: answer.innerHTML === whole.innerHTML,
        katex: typeof window.katex,
        html: answer.innerHTML.slice(0, 2000),
        headers: [...answer.querySelectorAll('th')].map((cell) => cell.textContent),
        rows: answer.querySelectorAll('tbody tr').length,
        inlineFormula: !!answer.querySelector('p .katex'),
        displayFormula: !!answer.querySelector('.chat-formula .katex-display'),
        formulaFont: getComputedStyle(answer.querySelector('.katex')).fontFamily,
        code: answer.querySelector('pre code').textContent,
        link: link && { href: link.getAttribute('href'), target: link.target, rel: link.rel },
      };
    });
    assert.equal(seen.streamedEqualsWhole, true, 'the streamed answer equals a full render');
    assert.deepEqual(seen.headers, ['电压等级', '允许偏差']);
    assert.equal(seen.rows, 3);
    assert.equal(seen.inlineFormula && seen.displayFormula, true, `formulas (katex: ${seen.katex}) in ${seen.html}`);
    assert.match(seen.formulaFont, /KaTeX/, 'the vendored KaTeX style sheet applies');
    assert.equal(seen.code, '[overcurrent]\npickup = 1.2 * In');
    assert.deepEqual(seen.link, {
      href: 'https://std.example.org/12325',
      target: '_blank',
      rel: 'noopener noreferrer',
    });

    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: site.server.origin });
    await page.click('.chat-code-copy');
    await page.waitForFunction(() => document.querySelector('.chat-code-copy').textContent === '已复制');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '[overcurrent]\npickup = 1.2 * In');
    await screenshot(page, 'rich-answer-1280x800');
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  });

  await t.test('hostile Markdown stays inert', async () => {
    const page = await openChat(site);
    await answerWith(page, [HOSTILE_ANSWER]);
    await ask(page, '测试', { from: 'initial' });
    await settled(page);
    // Click everything that looks like a link or formula; nothing may run.
    for (const target of await page.$$(
      '#chat-messages .message.assistant a, #chat-messages .message.assistant .katex',
    )) {
      await target.click({ force: true }).catch(() => {});
    }
    const result = await page.evaluate(() => ({
      owned: window.owned || null,
      tags: [...document.querySelectorAll('#chat-messages .message.assistant .message-content *')]
        .map((node) => node.tagName.toLowerCase())
        .filter((tag) => ['script', 'img', 'svg', 'iframe'].includes(tag)),
      hrefs: [...document.querySelectorAll('#chat-messages .message.assistant [href]')].map((node) =>
        node.getAttribute('href'),
      ),
      shownAsText: document
        .querySelector('#chat-messages .message.assistant .message-content')
        .textContent.includes('<script>'),
    }));
    assert.deepEqual(result, { owned: null, tags: [], hrefs: [], shownAsText: true });
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  });

  await t.test('conversations: new, list newest first, open, rename, delete with confirmation', async () => {
    const page = await openChat(site);
    await answerWith(page, ['第一个回答', '第二个回答']);
    assert.equal(await page.isVisible('#conversation-drawer'), false, 'the drawer is closed by default');
    await ask(page, '第一个问题', { from: 'initial' });
    await settled(page);
    await page.keyboard.press('Control+Shift+O');
    await page.waitForFunction(() => document.querySelectorAll('#chat-messages .message').length === 0);
    assert.equal(await page.evaluate(() => localStorage.getItem('chatHistory')), '[]');
    await ask(page, '第二个问题');
    await settled(page);

    await page.click('#conversations-toggle');
    const titles = () =>
      page.$$eval('.conversation-item .conversation-title', (nodes) => nodes.map((node) => node.textContent));
    assert.deepEqual(await titles(), ['第二个问题', '第一个问题']);
    const meta = await page.textContent('.conversation-item.current .conversation-meta');
    assert.match(meta, /Qwen/);
    await screenshot(page, 'conversations-drawer-1280x800');

    await page.click('.conversation-item:not(.current) .conversation-open');
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('chatHistory'))[0].content === '第一个问题');
    assert.deepEqual(
      (await page.evaluate(chatState)).rows.map((row) => row.text),
      ['第一个问题', '第一个回答'],
    );

    await page.click('#conversations-toggle');
    await page.click('.conversation-item.current .conversation-rename');
    await page.fill('.conversation-title-input', '电压偏差');
    await page.press('.conversation-title-input', 'Enter');
    // Opening and renaming are no news: the list stays in the order of the last question.
    assert.deepEqual(await titles(), ['第二个问题', '电压偏差']);
    await page.reload();
    await page.waitForSelector('#conversations-toggle');
    await page.click('#conversations-toggle');
    assert.deepEqual(await titles(), ['第二个问题', '电压偏差'], 'the list survives a reload');

    // This test answers the confirmations itself: the first is refused.
    const dialogs = [];
    page.removeAllListeners('dialog');
    page.on('dialog', (dialog) => {
      dialogs.push(dialog.message());
      if (dialogs.length === 1) dialog.dismiss();
      else dialog.accept();
    });
    await page.click('.conversation-item:not(.current) .conversation-delete');
    assert.deepEqual(await titles(), ['第二个问题', '电压偏差'], 'a refused confirmation keeps it');
    await page.click('.conversation-item:not(.current) .conversation-delete');
    assert.deepEqual(await titles(), ['电压偏差']);
    assert.deepEqual(dialogs, ['确定删除对话“第二个问题”吗？', '确定删除对话“第二个问题”吗？']);
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  });

  await t.test('export: Markdown and JSON named by title and local date', async () => {
    const page = await openChat(site);
    await answerWith(page, ['| a | b |\n|---|---|\n| 1 | 2 |']);
    await ask(page, '导出: 测试/表格?', { from: 'initial' });
    await settled(page);
    const today = await page.evaluate(() => {
      const d = new Date();
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    });
    await page.click('#export-toggle');
    const [markdown] = await Promise.all([
      page.waitForEvent('download'),
      page.click('[data-export-format="markdown"]'),
    ]);
    assert.equal(markdown.suggestedFilename(), `导出 测试 表格 ${today}.md`);
    const markdownText = fs.readFileSync(await markdown.path(), 'utf8');
    assert.match(markdownText, /^# 导出: 测试\/表格\?\n/);
    assert.ok(markdownText.includes('## 问\n\n导出: 测试/表格?\n\n## 答\n\n| a | b |\n|---|---|\n| 1 | 2 |\n'));

    await page.click('#export-toggle');
    const [json] = await Promise.all([page.waitForEvent('download'), page.click('[data-export-format="json"]')]);
    assert.equal(json.suggestedFilename(), `导出 测试 表格 ${today}.json`);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('chatHistory')));
    assert.deepEqual(JSON.parse(fs.readFileSync(await json.path(), 'utf8')), stored);
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  });

  await t.test('regenerate asks again with the same model; previous and next bring the answers back', async () => {
    const page = await openChat(site);
    await answerWith(page, ['旧回答', '新回答']);
    await ask(page, '再问一次', { from: 'initial' });
    await settled(page);
    // The toolbar choice changes after the question; regenerate keeps the question's own.
    await page.evaluate(() => {
      window.selectedModel = 'compare';
    });
    const request = page.waitForRequest((req) => new URL(req.url()).pathname === '/api/proxy');
    await page.click('.message-action-regenerate');
    const body = (await request).postDataJSON();
    assert.equal(body.model, 'qwen-turbo');
    assert.deepEqual(
      body.messages.map((m) => m.content),
      ['再问一次'],
    );
    let state = await settled(page);
    assert.deepEqual(
      state.stored.map((entry) => entry.content),
      ['再问一次', '新回答'],
    );
    assert.deepEqual(
      state.rows.map((row) => row.text),
      ['再问一次', '新回答'],
    );
    assert.equal(await page.evaluate(() => window.selectedModel), 'compare', 'the toolbar choice is left alone');
    assert.equal(await page.textContent('.answer-position'), '2 / 2');

    await page.click('.answer-previous');
    state = await page.evaluate(chatState);
    assert.deepEqual(
      state.stored.map((entry) => entry.content),
      ['再问一次', '旧回答'],
    );
    assert.deepEqual(
      state.rows.map((row) => row.text),
      ['再问一次', '旧回答'],
    );
    await page.reload();
    await page.waitForSelector('.answer-position');
    assert.equal(await page.textContent('.answer-position'), '1 / 2', 'the answers survive a reload');
    await page.click('.answer-next');
    assert.deepEqual(
      (await page.evaluate(chatState)).stored.map((entry) => entry.content),
      ['再问一次', '新回答'],
    );
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  });

  await t.test('search finds, highlights and steps in the open and the saved conversations', async () => {
    const page = await openChat(site);
    await answerWith(page, ['谐波 THD 超标时先测量', '谐波 与 thd 的关系：THD 是总量']);
    await ask(page, '电容器组', { from: 'initial' });
    await settled(page);
    await page.keyboard.press('Control+Shift+O');
    await ask(page, '说说 THD');
    await settled(page);
    await page.click('#chat-messages');
    await page.keyboard.press('Control+f');
    await page.waitForSelector('#chat-search-bar:not([hidden])');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('chat-search-input')), true);
    // Typing searches by itself a moment later; waiting for it keeps the
    // Enter below a step, whatever the machine's speed.
    await page.fill('.chat-search-input', 'thd');
    await page.waitForFunction(() => document.querySelector('.chat-search-count').textContent === '1 / 3');
    const hits = () =>
      page.$$eval('mark.chat-search-hit', (marks) =>
        marks.map((mark) => mark.textContent + (mark.classList.contains('current') ? '*' : '')),
      );
    assert.deepEqual(await hits(), ['THD*', 'thd', 'THD']);
    await page.press('.chat-search-input', 'Enter');
    assert.deepEqual(await hits(), ['THD', 'thd*', 'THD']);
    await page.press('.chat-search-input', 'Shift+Enter');
    await page.press('.chat-search-input', 'Shift+Enter');
    assert.deepEqual(await hits(), ['THD', 'thd', 'THD*'], 'stepping back wraps round');
    // Enter right after new text searches for it at once instead of stepping.
    await page.evaluate(() => {
      const field = document.querySelector('.chat-search-input');
      field.value = 'thd 是';
      field.dispatchEvent(new Event('input', { bubbles: true }));
      field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    });
    assert.deepEqual(await hits(), ['THD 是*']);
    await page.fill('.chat-search-input', 'thd');
    await page.waitForFunction(() => document.querySelector('.chat-search-count').textContent === '1 / 3');
    const saved = await page.$$eval('.chat-search-saved-item .chat-search-saved-title', (nodes) =>
      nodes.map((node) => node.textContent),
    );
    assert.deepEqual(saved, ['电容器组 (1)']);
    await screenshot(page, 'search-1280x800');

    await page.click('.chat-search-saved-item');
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('chatHistory'))[0].content === '电容器组');
    assert.deepEqual(await hits(), ['THD*']);
    await page.press('.chat-search-input', 'Escape');
    assert.deepEqual(await hits(), [], 'closing the search removes the highlights');
    assert.equal(
      await page.evaluate(() => document.querySelector('#chat-messages .message.assistant .message-content').innerHTML),
      await page.evaluate(() => window.renderMarkdown('谐波 THD 超标时先测量')),
    );
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  });

  await t.test('↑ in the empty input edits the last question; the shortcuts dialog lists the keys', async () => {
    const page = await openChat(site);
    await answerWith(page, ['答']);
    await ask(page, '第一问', { from: 'initial' });
    await settled(page);
    await ask(page, '第二问');
    await settled(page);
    await page.focus('#messageInput');
    await page.keyboard.press('ArrowUp');
    assert.equal(await page.inputValue('#messageInput'), '第二问');
    await page.keyboard.press('ArrowUp');
    assert.equal(await page.inputValue('#messageInput'), '第二问', 'a filled input keeps its caret keys');

    await page.click('#chat-shortcuts-toggle');
    await page.waitForSelector('#chat-shortcuts-dialog[open]');
    const keys = await page.$$eval('#chat-shortcuts-dialog kbd', (nodes) => nodes.map((node) => node.textContent));
    assert.deepEqual(keys, ['Enter', 'Shift + Enter', 'Esc', 'Ctrl + F', 'Ctrl + Shift + O', '↑']);
    await screenshot(page, 'shortcuts-1280x800');
    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#chat-shortcuts-dialog'), false, 'Esc closes it');
    await page.click('#chat-shortcuts-toggle');
    await page.click('.chat-shortcuts-close');
    assert.equal(await page.isVisible('#chat-shortcuts-dialog'), false);
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  });

  await t.test('nothing of the conversation scrolls beneath the bar, in both languages', async () => {
    const member = await site.newMember();
    const storage = { ...ONE_MODEL, chatHistory: JSON.stringify(LONG_CONVERSATION) };
    for (const [address, name] of [
      ['/pages/search.html', 'zh'],
      ['/pages/en/en_search.html', 'en'],
    ]) {
      const page = await site.newTab(member, { storage });
      await page.goto(site.url(address));
      await page.waitForFunction(
        () =>
          document.getElementById('chat-container').classList.contains('active') &&
          document.querySelectorAll('#chat-messages .message').length === 24,
      );
      const seen = await page.evaluate(conversationBeneathBar);
      assert.ok(seen.barShown, `${name}: the bar shows`);
      assert.deepEqual(seen.beneath, [], `${name}: nothing of the conversation lies beneath the bar`);
      assert.ok(
        seen.listTop >= seen.barBottom,
        `${name}: the conversation starts below the bar (${JSON.stringify(seen)})`,
      );
      await screenshot(page, `workspace-bar-scrolled-${name}-1280x800`);
      await page.close();
    }
  });

  await t.test('the bar stays clear of the brand badge on a phone, and the English page speaks English', async () => {
    const member = await site.newMember();
    const stored = JSON.stringify([
      { role: 'user', content: '问' },
      { role: 'assistant', content: '答' },
    ]);
    for (const width of [390, 320]) {
      const page = await site.newTab(member, { width, height: 844, storage: { ...ONE_MODEL, chatHistory: stored } });
      await page.goto(site.url('/pages/search.html'));
      await page.waitForFunction(() => document.getElementById('chat-container').classList.contains('active'));
      const boxes = await page.evaluate(() =>
        [document.getElementById('chat-workspace-bar'), document.getElementById('chat-header-title')].map((node) =>
          node.getBoundingClientRect().toJSON(),
        ),
      );
      const [bar, badge] = boxes;
      assert.ok(
        bar.right <= badge.left,
        `${width}px: the bar (to ${bar.right}) ends before the badge (from ${badge.left})`,
      );
      assert.ok(bar.left >= 0 && bar.width > 0);
      await screenshot(page, `workspace-bar-${width}x844`);
      await page.close();
    }
    const page = await site.newTab(member, { storage: { ...ONE_MODEL, chatHistory: stored } });
    await page.goto(site.url('/pages/en/en_search.html'));
    await page.waitForFunction(() => document.getElementById('chat-container').classList.contains('active'));
    const labels = await page.$$eval('#chat-workspace-bar .workspace-btn', (nodes) =>
      nodes.map((node) => node.getAttribute('aria-label')),
    );
    assert.deepEqual(labels, ['Conversations', 'Export', 'Search', 'Keyboard shortcuts']);
    assert.equal(await page.textContent('.message-action-regenerate'), '🔄 Regenerate');
    await screenshot(page, 'workspace-english-1280x800');
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  });
});
