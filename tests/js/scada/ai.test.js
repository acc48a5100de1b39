// The wall's AI requests in jsdom with a scripted proxy client: the prompt,
// the busy notice and the 2 s guard, a refresh in the middle of a stream, the
// time-out, the failure line, the answer's own list numbers, a hostile answer
// through the one Markdown path (marked and DOMPurify), and the stand-in client when the real one is missing.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadWall } = require('./wall.js');

const VENDOR = ['assets/vendor/marked/marked.umd.js', 'assets/vendor/dompurify/purify.min.js'];
const SAMPLE = {
  temperature: '221.4',
  ammonia: '50.02',
  salinity: '0.93',
  alkalinity: '3.1',
  oxygen: '1.2',
  ph: '46.0',
};

// A proxy client whose streams the test drives: calls[i].piece(text) sends text so far, .end(), .fail(error).
function scriptedClient() {
  const calls = [];
  return {
    calls,
    callAlibabaStream(messages, options, onChunk, signal) {
      let settle;
      const done = new Promise((resolve, reject) => {
        settle = { resolve, reject };
      });
      let text = '';
      calls.push({
        messages,
        options,
        signal,
        piece(more) {
          text += more;
          onChunk(more, text);
        },
        end() {
          settle.resolve({ content: text, done: true });
        },
        fail(error) {
          settle.reject(error);
        },
      });
      return done;
    },
  };
}

async function wallWithClient(options = {}) {
  const client = scriptedClient();
  const wall = await loadWall({
    extraScripts: VENDOR,
    globals: { AIProxy: client, APP_CONFIG: { alibaba: { model: 'qwen-turbo' } } },
    ...options,
  });
  const monitor = wall.startMonitor();
  monitor.analyzeWater = () => wall.window.SCADAAI.analyzeWater(monitor);
  monitor.getSuggestions = () => wall.window.SCADAAI.getSuggestions(monitor);
  wall.show(monitor, SAMPLE);
  const settle = () => new Promise((resolve) => setImmediate(resolve));
  return { wall, monitor, client, settle, body: () => wall.document.getElementById('result-content') };
}

test('analysis prompt, Qwen at 0.3, streamed Markdown, own list numbers removed, the button restored', async () => {
  const { wall, monitor, client, settle, body } = await wallWithClient();
  wall.document.getElementById('analyze-btn').click();
  assert.equal(client.calls.length, 1);
  const [call] = client.calls;
  assert.equal(call.options.model, 'qwen-turbo');
  assert.equal(call.options.temperature, 0.3);
  assert.equal(call.messages.length, 1);
  assert.equal(call.messages[0].role, 'user');
  assert.equal(
    call.messages[0].content,
    [
      '作为运维工程师，请分析「园区配电房」SCADA 遥测数据：',
      '',
      '三相电压: 221.4 V\n频率: 50.02 Hz\n功率因数: 0.93\n谐波 THD: 3.1%\n三相不平衡度: 1.2%\n线缆温度: 46.0°C',
      '',
      '可参考 GB/T 12325、14549。请提供：1. 电能质量整体评估 2. 主要风险 3. 可执行运维建议',
    ].join('\n'),
  );
  const button = wall.document.getElementById('analyze-btn');
  assert.ok(button.disabled);
  assert.equal(button.textContent.trim(), '分析中...');
  assert.equal(body().querySelector('.streaming-indicator').textContent, '🤖 AI 正在分析电能质量...');
  assert.ok(!wall.document.getElementById('result').classList.contains('hidden'));

  call.piece('### 评估\n\n1. 1\\. 检查');
  call.piece('电容\n2. **2.** 复测');
  assert.ok(body().querySelector('.streaming-indicator'), 'nothing is drawn before the next frame');
  wall.clock.frame();
  assert.equal(body().querySelector('.streaming-indicator'), null);
  assert.equal(body().querySelector('h3').textContent, '评估');
  assert.deepEqual(
    [...body().querySelectorAll('ol > li')].map((li) => li.textContent.trim()),
    ['检查电容', '复测'],
  );
  call.end();
  await settle();
  assert.equal(monitor.requestStates.analyze, 'completed');
  assert.equal(monitor.aiBusy, false);
  assert.ok(!button.disabled);
  assert.equal(button.innerHTML, '<i class="fas fa-brain"></i> AI 电能质量分析');
  monitor.destroy();
  wall.page.close();
});

test('busy notice for either button while a request runs; a click within 2 s of a finished one is dropped', async () => {
  const { wall, monitor, client, settle } = await wallWithClient();
  wall.document.getElementById('analyze-btn').click();
  wall.document.getElementById('suggest-btn').click();
  assert.equal(client.calls.length, 1, 'no second request');
  assert.ok(wall.document.getElementById('alert-modal').classList.contains('active'));
  assert.equal(wall.document.getElementById('alert-modal-body').textContent, 'AI功能忙，请等待当前操作完成');
  wall.window.closeAlertModal();
  client.calls[0].end();
  await settle();

  wall.clock.advance(1999);
  wall.document.getElementById('analyze-btn').click();
  assert.equal(client.calls.length, 1, 'within 2 s: nothing');
  assert.ok(!wall.document.getElementById('alert-modal').classList.contains('active'), 'and no notice');
  wall.document.getElementById('suggest-btn').click();
  assert.equal(client.calls.length, 2, 'the other kind has its own guard');
  assert.match(client.calls[1].messages[0].content, /^基于「园区配电房」以下 SCADA 数据，请给出具体运维措施：/);
  client.calls[1].end();
  await settle();
  wall.clock.advance(1);
  wall.document.getElementById('analyze-btn').click();
  assert.equal(client.calls.length, 3, '2 s later: accepted');
  monitor.destroy();
  wall.page.close();
});

test('refresh during a stream: the area hides at once, later pieces change nothing, the button works again', async () => {
  const { wall, monitor, client, settle, body } = await wallWithClient();
  wall.document.getElementById('analyze-btn').click();
  const stale = client.calls[0];
  stale.piece('第一段');
  wall.clock.frame();
  wall.document.getElementById('refresh-data').click();
  assert.ok(wall.document.getElementById('result').classList.contains('hidden'));
  assert.equal(body().textContent, '');
  assert.ok(stale.signal.aborted, 'the stale request is cancelled');
  assert.equal(monitor.aiBusy, false);
  assert.deepEqual({ ...monitor.requestStates }, { analyze: 'idle', suggest: 'idle' });
  stale.piece('迟到的文字');
  stale.end();
  await settle();
  wall.clock.frame();
  assert.equal(body().textContent, '', 'stale pieces are dropped');
  assert.equal(monitor.requestStates.analyze, 'idle', 'a stale completion is ignored');

  wall.clock.advance(2000);
  wall.document.getElementById('analyze-btn').click();
  assert.equal(client.calls.length, 2);
  client.calls[1].piece('新的回答');
  wall.clock.frame();
  assert.equal(body().textContent.trim(), '新的回答');
  monitor.destroy();
  wall.page.close();
});

test('time-out after 60 s and a proxy error both end in the red failure line', async () => {
  const { wall, monitor, client, settle, body } = await wallWithClient({ lang: 'en' });
  wall.document.getElementById('analyze-btn').click();
  wall.clock.advance(59999);
  assert.equal(monitor.requestStates.analyze, 'loading');
  wall.clock.advance(1);
  await settle();
  assert.equal(body().querySelector('.ai-error').textContent, 'Analysis failed: Request timed out');
  assert.equal(monitor.requestStates.analyze, 'error');
  assert.equal(monitor.aiBusy, false);

  wall.clock.advance(2000);
  wall.document.getElementById('suggest-btn').click();
  client.calls[1].fail(new Error('HTTP错误: 500'));
  await settle();
  assert.equal(body().querySelector('.ai-error').textContent, 'Failed: HTTP错误: 500');
  assert.equal(
    wall.document.getElementById('suggest-btn').innerHTML,
    '<i class="fas fa-lightbulb"></i> O&amp;M Suggestions',
  );
  monitor.destroy();
  wall.page.close();
});

test('a hostile answer is rendered inert', async () => {
  const { wall, monitor, client, body } = await wallWithClient();
  wall.window.hostileRan = false;
  wall.document.getElementById('analyze-btn').click();
  client.calls[0].piece(
    '结论 <img src="x" onerror="window.hostileRan = true"> <script>window.hostileRan = true</script>' +
      ' [链接](javascript:window.hostileRan=true) <a href="#" onclick="window.hostileRan = true">点</a>',
  );
  wall.clock.frame();
  const html = body().innerHTML;
  for (const node of body().querySelectorAll('*')) {
    assert.ok(!['script', 'img', 'iframe'].includes(node.localName), html);
    for (const attribute of node.attributes) {
      assert.ok(!/^on/i.test(attribute.name), html);
      assert.ok(!/javascript:/i.test(attribute.value), html);
    }
  }
  assert.equal(body().querySelector('img'), null, 'answers load nothing: images are dropped');
  // Markup the model writes is shown as what it is: text.
  assert.match(body().textContent, /^结论 <img src="x" onerror="window.hostileRan = true"> <script>/);
  assert.equal(wall.window.hostileRan, false);
  monitor.destroy();
  wall.page.close();
});

test('without marked or DOMPurify the answer is shown as text with line breaks', async () => {
  const client = scriptedClient();
  const wall = await loadWall({ globals: { AIProxy: client } });
  const monitor = wall.startMonitor();
  monitor.analyzeWater = () => wall.window.SCADAAI.analyzeWater(monitor);
  wall.document.getElementById('analyze-btn').click();
  client.calls[0].piece('第一行\n第二行 <b>粗</b>\n\n新段');
  wall.clock.frame();
  const body = wall.document.getElementById('result-content');
  assert.equal(body.innerHTML, '第一行<br>第二行 &lt;b&gt;粗&lt;/b&gt;<br><br>新段');
  monitor.destroy();
  wall.page.close();
});

test('without the proxy client the stand-in types the canned analysis; the button is back before the typing ends', async () => {
  const wall = await loadWall({
    seed: 9,
    extraScripts: VENDOR.concat(['pages/real_time_electricity_scada/assets/js/scada-ai-fallback.js']),
  });
  const monitor = wall.startMonitor();
  monitor.analyzeWater = () => wall.window.SCADAAI.analyzeWater(monitor);
  assert.equal(wall.window.AIProxy.isFallback, true);
  wall.document.getElementById('analyze-btn').click();
  await new Promise((resolve) => setImmediate(resolve));
  assert.equal(monitor.requestStates.analyze, 'completed', 'the stand-in answers at once');
  assert.ok(!wall.document.getElementById('analyze-btn').disabled, 'button restored');
  wall.clock.advance(20 * 40);
  const body = wall.document.getElementById('result-content');
  const partial = body.textContent;
  assert.ok(partial.startsWith('电能质量整体评估'), partial);
  wall.clock.advance(20 * 400);
  assert.equal(body.querySelector('h3').textContent, '电能质量整体评估');
  assert.deepEqual(
    [...body.querySelectorAll('h3')].map((h) => h.textContent),
    ['电能质量整体评估', '主要风险点', '运维建议'],
  );
  assert.match(body.textContent, /综合评分约 (7[5-9]|8\d|9[0-4]) 分。/);
  assert.equal(body.querySelectorAll('ol > li').length, 6);
  monitor.destroy();
  wall.page.close();
});

test("an answer cannot dress itself as the page's dialogs: no class, id or style survives", async () => {
  const { wall, monitor, client, body } = await wallWithClient();
  wall.document.getElementById('analyze-btn').click();
  client.calls[0].piece(
    '<div class="alert-modal active" id="alert-modal" style="position:fixed;inset:0">' +
      '<p class="loading-overlay active" name="x">会话已过期 Session expired</p></div>\n\n正文',
  );
  wall.clock.frame();
  const marked = [...body().querySelectorAll('[class], [id], [style], [name]')];
  assert.deepEqual(
    marked.map((node) => node.outerHTML),
    [],
  );
  assert.equal(wall.document.querySelectorAll('#alert-modal').length, 1, "the page's own dialog stays the only one");
  assert.ok(!wall.document.getElementById('alert-modal').classList.contains('active'));
  assert.match(body().textContent, /会话已过期 Session expired/);
  monitor.destroy();
  wall.page.close();
});

const ANSWER_LINKS = [
  {
    name: 'an outside manual',
    markdown: '[运维手册 O&M manual](https://manuals.example/om.html)',
    outside: 'https://manuals.example/om.html',
  },
  { name: 'a mail address', markdown: '[值班室](mailto:duty@plant.example)', outside: 'mailto:duty@plant.example' },
  { name: "this site's log-in page", markdown: '[Log in](../login.html)', outside: null },
  { name: 'a page-origin address', markdown: '[Log in](quorvex://localhost/pages/login.html)', outside: null },
  { name: 'a data: address', markdown: '[Log in](data:text/html,x)', outside: null },
];

for (const { name, markdown, outside } of ANSWER_LINKS) {
  test(`a link to ${name} in an answer ${outside ? 'opens outside the app, marked as such' : 'is its text only'}`, async () => {
    const { wall, monitor, client, body } = await wallWithClient();
    wall.document.getElementById('analyze-btn').click();
    client.calls[0].piece('参见 ' + markdown + ' 。');
    wall.clock.frame();
    const links = [...body().querySelectorAll('a')];
    if (outside) {
      assert.equal(links.length, 1);
      const [link] = links;
      assert.deepEqual(
        [link.getAttribute('href'), link.target, link.rel, link.className],
        [outside, '_blank', 'noopener noreferrer', 'answer-outside-link'],
      );
      assert.match(link.textContent, /↗$/);
      assert.match(link.title, new RegExp('在浏览器中打开：' + outside.replace(/[.?]/g, '\\$&')));
    } else {
      assert.deepEqual(
        links.map((link) => link.outerHTML),
        [],
      );
      assert.match(body().textContent, /参见 (Log in) 。/);
    }
    monitor.destroy();
    wall.page.close();
  });
}

test('direction overrides and invisible spaces in an answer are shown as codes', async () => {
  const { wall, monitor, client, body } = await wallWithClient();
  wall.document.getElementById('analyze-btn').click();
  client.calls[0].piece('附件 cv\u202Efdp.exe 与 隐\u200B藏，表情 👨\u200D🔧 不变');
  wall.clock.frame();
  assert.equal(body().textContent.trim(), '附件 cv⟨U+202E⟩fdp.exe 与 隐⟨U+200B⟩藏，表情 👨\u200D🔧 不变');
  monitor.destroy();
  wall.page.close();
});

// A long answer streamed in small pieces, a frame after every few: the work
// stays about that of rendering it once (before, the whole answer was
// rendered again on every piece). The stream ends well within the 60 s limit.
test('a 30 KB answer in 8-character pieces renders each part of it a bounded number of times', async () => {
  const { wall, monitor, client, body } = await wallWithClient();
  const paragraphs = [];
  for (let i = 0; paragraphs.join('\n\n').length < 30000; i += 1) {
    paragraphs.push(
      i % 5 === 0
        ? `### 第 ${i} 节`
        : `第 ${i} 段：三相电压 221.4 V，频率 50.02 Hz，功率因数 0.93，**建议**复测谐波。`.repeat(2),
    );
  }
  const answer = paragraphs.join('\n\n');
  let parsed = 0;
  const markdown = wall.window.KavelMarkdown;
  const render = markdown.toFragment;
  markdown.toFragment = (text, ...rest) => {
    parsed += text.length;
    return render(text, ...rest);
  };
  wall.document.getElementById('analyze-btn').click();
  for (let at = 0; at < answer.length; at += 8) {
    client.calls[0].piece(answer.slice(at, at + 8));
    if ((at / 8) % 10 === 9) wall.clock.frame();
  }
  client.calls[0].end();
  await new Promise((resolve) => setImmediate(resolve));
  assert.ok(parsed < 40 * answer.length, `parsed ${parsed} characters for ${answer.length}`);
  assert.equal(body().querySelectorAll('h3').length, paragraphs.filter((text) => text.startsWith('###')).length);
  assert.equal(body().querySelectorAll('p').length, paragraphs.filter((text) => !text.startsWith('###')).length);
  monitor.destroy();
  wall.page.close();
});

test('pieces that come within one frame are drawn once, in that frame', async () => {
  const { wall, monitor, client, body } = await wallWithClient();
  let draws = 0;
  const markdown = wall.window.KavelMarkdown;
  const render = markdown.toFragment;
  markdown.toFragment = (...args) => {
    draws += 1;
    return render(...args);
  };
  wall.document.getElementById('analyze-btn').click();
  for (const piece of ['第一', '段文字', '，继续']) client.calls[0].piece(piece);
  assert.equal(draws, 0);
  wall.clock.frame();
  assert.equal(draws, 1);
  assert.equal(body().textContent.trim(), '第一段文字，继续');
  monitor.destroy();
  wall.page.close();
});
