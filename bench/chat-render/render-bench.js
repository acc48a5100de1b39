// Measures the page script time of streaming one long answer into a message
// row (the chat's real streamModelResponse path, one task per piece) and of
// rendering the same answer once, both in the same Chromium run: for the
// page's incremental render and for the old path (the whole answer re-rendered
// and the list scrolled on every piece), in a one-model row, an expert row and
// the two cards of a compare row.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { launchBrowser } = require('../../tests/e2e/helpers/browser.js');

const root = path.resolve(__dirname, '../..');
const ORIGIN = 'http://bench.quorvex.test';
const ANSWER_LENGTH = 20000;
const PIECES = 2000;
const ONCE_REPEATS = 40;
const STREAM_REPEATS = 3;
// The old path takes tens of seconds per run: once is enough to see its size.
const OLD_PATH_REPEATS = 1;

const CHAT_SCRIPTS = [
  '/assets/js/escape-html.js',
  'chat-texts.js',
  'workspace-texts.js',
  '/assets/vendor/marked/marked.umd.js',
  '/assets/vendor/dompurify/purify.min.js',
  '/assets/vendor/katex/katex.min.js',
  '/assets/js/answer-markdown.js',
  'rich-markdown.js',
  'rich-streaming.js',
  'chat-state.js',
  'scroll-aids.js',
  'message-rows.js',
  'model-stream.js',
  'dual-compare.js',
  'expert-texts.js',
  'expert-group.js',
];
const ROWS = ['single', 'expert', 'compare'];

// A Markdown answer of the kind the models write: headings, lists, bold, paragraphs.
function sampleAnswer(length) {
  const block = [
    '## 变压器重瓦斯动作排查',
    '',
    '重瓦斯保护动作通常意味着**变压器内部故障**，应立即停止送电并按规程逐项检查。',
    '1. 确认断路器已跳闸，记录保护装置报文与故障录波',
    '2. 检查油位、油色以及气体继电器内的气体',
    '3. 取气样与油样做色谱分析，判断故障性质',
    '- 未查明原因前**严禁**试送电',
    '- 检查压力释放阀与呼吸器状态',
    '',
    'Power factor below 0.85 usually calls for **reactive compensation**; size the capacitor bank from the monthly load curve.',
    '',
  ].join('\n');
  let text = '';
  while (text.length < length) text += block + '\n';
  return text.slice(0, length);
}

// An answer full of what power engineers ask for: limits tables, setting
// lists in code blocks, formulas inline and on their own lines.
function richAnswer(length) {
  const block = [
    '### GB/T 14549 谐波电压限值',
    '| 电网标称电压 | 电压总谐波畸变率 | 奇次 | 偶次 |',
    '|---|:-:|:-:|:-:|',
    '| 0.38 kV | 5.0% | 4.0% | 2.0% |',
    '| 10 kV | 4.0% | 3.2% | 1.6% |',
    '| 35 kV | 3.0% | 2.4% | 1.2% |',
    '',
    '总谐波畸变率按 $THD_u = \\frac{\\sqrt{\\sum_{h=2}^{H} U_h^2}}{U_1} \\times 100\\%$ 计算，三相不平衡度：',
    '$$',
    '\\varepsilon_U = \\frac{U_2}{U_1} \\times 100\\%',
    '$$',
    '```ini',
    '[overcurrent]',
    'pickup = 1.2 * In',
    'delay = 0.3 s',
    '```',
    '- 核对 `CT` 变比与极性，参见 [GB/T 14549](https://std.example.org/14549)',
    '',
  ].join('\n');
  let text = '';
  while (text.length < length) text += block + '\n';
  return text.slice(0, length);
}

const page = `<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="UTF-8">
<link rel="stylesheet" href="/assets/css/search.css"></head>
<body class="app-search-page">
<div id="chat-container" class="chat-container active"><div id="chat-messages" class="chat-messages"></div></div>
<button id="scroll-to-bottom-btn" class="scroll-to-bottom-btn"></button>
<script>window.APP_CONFIG = { apiProxy: { enabled: true } };</script>
${CHAT_SCRIPTS.map((name) => `<script src="${name.startsWith('/') ? name : '/assets/js/chat/' + name}"></script>`).join('\n')}
</body></html>`;

// Runs in the page: streams the answer through the chat's own rendering path
// into a row of the given kind and sums the time spent in the chat's piece
// callbacks. mode "full" puts back the old path: the whole answer re-rendered
// and the list followed (with the layout that forces) on every piece.
async function renderInPage({ answer, pieces, row, mode }) {
  const pieceLength = Math.ceil(answer.length / pieces);
  let callbackMs = 0;
  const nextTask = () =>
    new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve();
      channel.port2.postMessage(null);
    });
  async function stream(messages, options, onChunk) {
    let text = '';
    for (let start = 0; start < answer.length; start += pieceLength) {
      const piece = answer.slice(start, start + pieceLength);
      text += piece;
      const began = performance.now();
      onChunk(piece, text);
      callbackMs += performance.now() - began;
      if (pieces > 1) await nextTask();
    }
    return { content: text, done: true };
  }
  window.AIProxy = { callAlibabaStream: stream, callDeepSeekStream: stream };

  const app = window.KavelApp;
  if (!app.benchOriginals)
    app.benchOriginals = { into: app.streamingRender.into, follow: app.chatScroll.followStreamSoon };
  app.streamingRender.into =
    mode === 'full'
      ? (element) => ({
          update: (text) => {
            element.innerHTML = window.renderMarkdown(text);
          },
        })
      : app.benchOriginals.into;
  app.chatScroll.followStreamSoon = mode === 'full' ? app.chatScroll.followNewContent : app.benchOriginals.follow;

  const list = document.getElementById('chat-messages');
  list.textContent = '';
  let targets;
  if (row === 'expert') {
    targets = [window.addExpertMessageWithThinking('protection').contentEl];
  } else if (row === 'compare') {
    const cards = [window.createModelCard('qwen', 'Qwen', ''), window.createModelCard('deepseek', 'DeepSeek', '')];
    const compare = document.createElement('div');
    compare.className = 'message compare-container assistant';
    compare.append(...cards);
    list.appendChild(compare);
    targets = cards.map((card) => card.querySelector('.model-card-content'));
  } else {
    const message = document.createElement('div');
    message.className = 'message assistant qwen';
    const content = document.createElement('div');
    content.className = 'message-content';
    message.appendChild(content);
    list.appendChild(message);
    targets = [content];
  }
  const configs = [window.ALIBABA_AI_CONFIG, window.DEEPSEEK_AI_CONFIG];
  const shown = await Promise.all(
    targets.map((target, index) => window.streamModelResponse(configs[index], [], target, null)),
  );
  await new Promise((resolve) => requestAnimationFrame(() => resolve()));
  const whole = document.createElement('div');
  whole.innerHTML = window.renderMarkdown(answer);
  const identical = targets.every((target) => target.innerHTML === whole.innerHTML);
  return { characters: Math.min(...shown.map((text) => text.length)), callbackMs, identical };
}

// Runs in the page: the renderer alone over the same growing prefixes, without the DOM.
function rendererOnlyInPage({ answer, pieces }) {
  const pieceLength = Math.ceil(answer.length / pieces);
  const began = performance.now();
  let html = 0;
  for (let end = pieceLength; end < answer.length + pieceLength; end += pieceLength) {
    html += window.renderMarkdown(answer.slice(0, end)).length;
  }
  return { ms: performance.now() - began, html: html };
}

async function metrics(cdp) {
  const { metrics: list } = await cdp.send('Performance.getMetrics');
  const pick = (name) => list.find((metric) => metric.name === name).value * 1000;
  return { layout: pick('LayoutDuration'), style: pick('RecalcStyleDuration') };
}

// Page script time is measured in the page; style and layout (including the
// frames between pieces) come from the browser's own counters.
async function measure(cdp, browserPage, args) {
  const before = await metrics(cdp);
  const result = await browserPage.evaluate(renderInPage, args);
  const after = await metrics(cdp);
  if (result.characters !== args.answer.length) {
    throw new Error(`rendered ${result.characters} of ${args.answer.length} characters`);
  }
  if (!result.identical) throw new Error(`the ${args.mode} render of the ${args.row} row differs from a full render`);
  return { script: result.callbackMs, layout: after.layout - before.layout + after.style - before.style };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// The browser libraries as scripts/build-app-dist vendors them: /assets/vendor/<dest> → node_modules/<source>.
const vendored = Object.fromEntries(
  fs
    .readFileSync(path.join(root, 'scripts/vendor.list'), 'utf8')
    .split('\n')
    .filter((line) => line.trim() && !line.startsWith('#'))
    .map((line) => line.trim().split(/\s+/))
    .map(([source, dest]) => ['/assets/vendor/' + dest, path.join(root, 'node_modules', source)]),
);

async function main() {
  const context = await launchBrowser({ width: 1280, height: 800 });
  try {
    await context.route(`${ORIGIN}/**`, (route) => {
      const { pathname } = new URL(route.request().url());
      if (pathname === '/bench.html') return route.fulfill({ contentType: 'text/html', body: page });
      const file = vendored[pathname] || path.join(root, 'web', pathname);
      if (!(vendored[pathname] || file.startsWith(path.join(root, 'web'))) || !fs.existsSync(file))
        return route.fulfill({ status: 404, body: '' });
      const type = file.endsWith('.css') ? 'text/css' : 'text/javascript';
      return route.fulfill({ contentType: type, body: fs.readFileSync(file) });
    });
    const browserPage = await context.newPage();
    await browserPage.goto(`${ORIGIN}/bench.html`);
    const cdp = await context.newCDPSession(browserPage);
    await cdp.send('Performance.enable');

    for (const [kind, answer, withOldPath] of [
      ['plain', sampleAnswer(ANSWER_LENGTH), true],
      ['rich', richAnswer(ANSWER_LENGTH), false],
    ]) {
      console.log(`${kind} answer: ${answer.length} characters in ${PIECES} pieces; "once" is one full render of it`);
      console.log('');
      for (const row of ROWS) {
        const run = async (mode, pieces, repeats) => {
          const results = [];
          for (let i = 0; i < repeats; i += 1)
            results.push(await measure(cdp, browserPage, { answer, pieces, row, mode }));
          return { script: median(results.map((m) => m.script)), layout: median(results.map((m) => m.layout)) };
        };
        await run('full', 1, 1); // warm-up
        const once = await run('full', 1, ONCE_REPEATS);
        // The old path over the rich answer would take far longer and says nothing new.
        const old =
          process.env.CHAT_RENDER_SKIP_OLD || !withOldPath
            ? { script: NaN, layout: NaN }
            : await run('full', PIECES, OLD_PATH_REPEATS);
        const incremental = await run('incremental', PIECES, STREAM_REPEATS);
        console.log(
          `${kind} ${row} row: once ${once.script.toFixed(2)} ms; streamed, old full re-render ${old.script.toFixed(0)} ms` +
            ` (${(old.script / once.script).toFixed(0)}x once); streamed, incremental ${incremental.script.toFixed(1)} ms` +
            ` (${(incremental.script / once.script).toFixed(2)}x once)`,
        );
        console.log(
          `${kind} ${row} row: style and layout, once ${once.layout.toFixed(1)} ms; old ${old.layout.toFixed(0)} ms;` +
            ` incremental ${incremental.layout.toFixed(0)} ms`,
        );
      }
      console.log('');
    }
    const answer = sampleAnswer(ANSWER_LENGTH);
    const rendererOnly = await browserPage.evaluate(rendererOnlyInPage, { answer, pieces: PIECES });
    console.log(`the renderer alone over the ${PIECES} growing prefixes (no DOM): ${rendererOnly.ms.toFixed(1)} ms`);
  } finally {
    await context.close();
  }
}

main().catch((error) => {
  console.error(`chat-render bench: ${error.message}`);
  process.exit(1);
});
