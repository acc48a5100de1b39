// The chat workspace in the real shell window (WebKit): a stored conversation
// whose answer holds a table, formulas, code and hostile Markdown is shown
// rich and inert, and its Markdown and JSON exports land as files in the
// user's download folder under the title and the local date; a long
// conversation scrolls below the bar of workspace buttons, never beneath it.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { openShell } = require('../helpers/webkit');
const { startProductionServer } = require('./production-server');
const { PAGES, registerMember, waitInPage, framesDrawn, storeSession } = require('./session-support');
const { LONG_CONVERSATION, conversationBeneathBar } = require('../chat/bar-backing');

const CHAT_PAGE = PAGES + 'search.html';
const QUESTION = '电压偏差: 限值/公式?';
const ANSWER = [
  '## GB/T 12325 供电电压偏差限值',
  '| 电压等级 | 允许偏差 |',
  '|---|:-:|',
  '| 10 kV 及以下三相 | ±7% |',
  '| 220 V 单相 | +7%, -10% |',
  '',
  '不平衡度 $\\varepsilon_U = \\frac{U_2}{U_1} \\times 100\\%$',
  '$$',
  'THD_u = \\frac{\\sqrt{\\sum U_h^2}}{U_1}',
  '$$',
  '```ini',
  '[overcurrent]',
  'pickup = 1.2 * In',
  '```',
  '参见 [说明](https://std.example.org/12325)',
  "<img src=x onerror=\"window.owned = 'onerror'\"> [点我](javascript:window.owned='link')",
  "<svg onload=\"window.owned = 'svg'\"></svg> $\\href{javascript:window.owned='href'}{x}$",
].join('\n');
const STORED = [
  { role: 'user', content: QUESTION },
  { role: 'assistant', content: ANSWER },
];

let site;

before(async () => {
  site = await startProductionServer();
});

after(async () => {
  if (site) await site.stop();
});

function readWhole(file) {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch {
    return null;
  }
}

function shownAnswer() {
  const answer = document.querySelector('#chat-messages .message.assistant .message-content');
  if (!answer || !answer.querySelector('.katex')) return null;
  const link = answer.querySelector('a[href]');
  return {
    headers: [...answer.querySelectorAll('th')].map((cell) => cell.textContent),
    inlineFormula: !!answer.querySelector('p .katex'),
    displayFormula: !!answer.querySelector('.chat-formula .katex-display'),
    code: answer.querySelector('pre code').textContent,
    link: link && [link.getAttribute('href'), link.target, link.rel],
    links: answer.querySelectorAll('a[href]').length,
    dangerous: [...answer.querySelectorAll('script, img, svg:not(.katex svg), iframe')].length,
    owned: window.owned || null,
  };
}

test('a rich stored answer shows rich and inert, and exports land in the download folder', async (t) => {
  const member = await registerMember(site, 'workspace');
  // A HOME of the test's own, without a download folder setting: files go to ~/Downloads.
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-workspace-home-'));
  const downloads = path.join(home, 'Downloads');
  let shell = null;
  // The shell goes first: its HOME is removed only once it has ended.
  t.after(async () => {
    try {
      if (shell) await shell.close();
    } finally {
      fs.rmSync(home, { recursive: true, force: true });
    }
  });
  shell = await openShell({ home });
  await storeSession(shell, member, { selectedModel: 'qwen', chatHistory: STORED });
  const alerts = [];
  await shell.navigate(CHAT_PAGE);
  const shown = await waitInPage(shell, 'the stored answer rendered', `return (${shownAnswer})();`, alerts);
  assert.deepEqual(shown, {
    headers: ['电压等级', '允许偏差'],
    inlineFormula: true,
    displayFormula: true,
    code: '[overcurrent]\npickup = 1.2 * In',
    link: ['https://std.example.org/12325', '_blank', 'noopener noreferrer'],
    links: 1,
    dangerous: 0,
    owned: null,
  });
  await framesDrawn(shell, 20);
  await shell.windowScreenshot('chat-rich-answer-1280x800');

  const today = await shell.execute(`const d = new Date();
    return d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0");`);
  const base = `电压偏差 限值 公式 ${today}`;

  await shell.click(await shell.find('#export-toggle'));
  await shell.click(await shell.find('[data-export-format="markdown"]'));
  const markdownFile = path.join(downloads, base + '.md');
  const markdown = await shell.waitFor(`${markdownFile} written`, () => {
    const text = readWhole(markdownFile);
    return text && text.endsWith(ANSWER + '\n') ? text : null;
  });
  assert.ok(markdown.startsWith(`# ${QUESTION}\n`));
  await shell.waitFor('the download notice', () => shell.log().includes(`Downloaded “${base}.md” to ${downloads}`));

  await shell.click(await shell.find('#export-toggle'));
  await shell.click(await shell.find('[data-export-format="json"]'));
  const jsonFile = path.join(downloads, base + '.json');
  const exported = await shell.waitFor(`${jsonFile} written`, () => {
    try {
      return JSON.parse(readWhole(jsonFile));
    } catch {
      return null;
    }
  });
  assert.deepEqual(exported, STORED);
  assert.deepEqual(fs.readdirSync(downloads).sort(), [base + '.json', base + '.md']);
  assert.deepEqual(alerts, []);
});

test('a long conversation scrolls below the workspace bar, never beneath it, in both languages', async (t) => {
  const member = await registerMember(site, 'workspace-bar');
  const shell = await openShell();
  t.after(() => shell.close());
  await storeSession(shell, member, { selectedModel: 'qwen', chatHistory: LONG_CONVERSATION });
  const alerts = [];
  for (const [address, name] of [
    [CHAT_PAGE, 'zh'],
    [PAGES + 'en/en_search.html', 'en'],
  ]) {
    await shell.navigate(address);
    await waitInPage(
      shell,
      `the ${name} conversation`,
      `return document.getElementById("chat-container").classList.contains("active") &&
        document.querySelectorAll("#chat-messages .message").length === 24;`,
      alerts,
    );
    const seen = await shell.execute(`return (${conversationBeneathBar})();`);
    assert.ok(seen.barShown, `${name}: the bar shows`);
    assert.deepEqual(seen.beneath, [], `${name}: nothing of the conversation lies beneath the bar`);
    assert.ok(
      seen.listTop >= seen.barBottom,
      `${name}: the conversation starts below the bar (${JSON.stringify(seen)})`,
    );
    await framesDrawn(shell, 20);
    await shell.windowScreenshot(`chat-workspace-bar-scrolled-${name}-1280x800`);
  }
  assert.deepEqual(alerts, []);
});
