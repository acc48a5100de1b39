// The report analyzer on its own: when it counts as configured, the 3 s wait
// for a late proxy client, the request it sends and what it resolves to.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain } = require('../helpers/load-page.js');

const SCRIPTS = [
  'assets/js/escape-html.js',
  'assets/js/utils.js',
  'assets/js/electrical-metrics-config.js',
  'assets/js/diagnosis/evaluation.js',
  'assets/js/diagnosis/report-texts.js',
  'assets/js/diagnosis/water-analyzer.js',
];
const PARAMS = { voltage: 221, frequency: 50.05, powerFactor: 0.92, thd: 3, unbalance: 1.5, cableTemp: 45 };

function openAnalyzer(globals = {}, options = {}) {
  return loadPage({
    url: 'quorvex://localhost/pages/electricity-analysis.html',
    body: '',
    scripts: SCRIPTS,
    globals,
    ...options,
  });
}

const CONFIGURED = [
  ['proxy enabled, nobody logged in', { enabled: true, loggedIn: false }, true],
  ['proxy disabled, logged in', { enabled: false, loggedIn: true }, true],
  ['proxy disabled, nobody logged in', { enabled: false, loggedIn: false }, false],
  ['no configuration, no session client', null, false],
];

for (const [name, setup, expected] of CONFIGURED) {
  test(`isApiKeyConfigured: ${name}`, async () => {
    const globals = setup
      ? {
          APP_CONFIG: { apiProxy: { enabled: setup.enabled } },
          AuthManager: { isAuthenticated: () => setup.loggedIn },
        }
      : {};
    const page = await openAnalyzer(globals);
    assert.equal(new page.window.DeepSeekWaterAnalyzer().isApiKeyConfigured(), expected);
    page.close();
  });
}

test('one user message through the streaming DeepSeek call; resolves to the content; pieces reach onChunk', async () => {
  const calls = [];
  const AIProxy = {
    async callDeepSeekStream(messages, options, onChunk) {
      calls.push({ messages, options });
      onChunk('第一段', '第一段');
      onChunk('第二段', '第一段第二段');
      return { content: '第一段第二段', done: true };
    },
  };
  const page = await openAnalyzer({ AIProxy });
  page.window.KavelApp.state.selectedAnimal = 'shellfish';
  const pieces = [];
  const answer = await new page.window.DeepSeekWaterAnalyzer().analyzeWaterQuality(PARAMS, (delta) =>
    pieces.push(delta),
  );
  assert.equal(answer, '第一段第二段');
  assert.deepEqual(pieces, ['第一段', '第二段']);
  assert.equal(calls.length, 1);
  assert.deepEqual(plain(calls[0].options), { model: 'deepseek-chat' });
  assert.equal(calls[0].messages.length, 1);
  assert.equal(calls[0].messages[0].role, 'user');
  const lines = calls[0].messages[0].content.split('\n');
  assert.equal(lines[0], '【数据中心/UPS 电能质量会诊】', 'the legacy key names the data centre');
  assert.equal(lines[5], '• 三相电压：221 V    • 频率：50.05 Hz');
  page.close();
});

test('a proxy client that answers with a text resolves to that text; a refusal record to nothing', async () => {
  const answers = ['纯文本回答', { error: 'Member required', streamClosed: true }];
  const page = await openAnalyzer({ AIProxy: { callDeepSeekStream: async () => answers.shift() } });
  const analyzer = new page.window.DeepSeekWaterAnalyzer();
  assert.equal(await analyzer.analyzeWaterQualityScientist(PARAMS), '纯文本回答');
  assert.equal(await analyzer.analyzeWaterQualityScientist(PARAMS), undefined);
  assert.equal(page.window.DiagnosisAnswers.isUnusableAnswer(undefined), true);
  page.close();
});

test('a proxy client that never arrives: thirty checks 100 ms apart, then the load failure', async () => {
  const page = await openAnalyzer({}, { manualTimers: true });
  const outcome = new page.window.DeepSeekWaterAnalyzer().analyzeWaterQuality(PARAMS).then(
    () => 'resolved',
    (error) => error.message,
  );
  const delays = [];
  for (let round = 0; round < 40; round += 1) {
    await new Promise((resolve) => setImmediate(resolve));
    delays.push(...page.timers.delays());
    page.timers.runPending();
  }
  assert.equal(await outcome, 'AI代理服务加载超时，请刷新页面重试');
  assert.deepEqual(delays, Array(30).fill(100));
  page.close();
});

test('the answer check: empty answers and the five error phrases are unusable, anywhere in the text', async () => {
  const page = await openAnalyzer();
  const unusable = page.window.DiagnosisAnswers.isUnusableAnswer;
  const cases = [
    ['', true],
    ['   ', true],
    [null, true],
    ['请求超时', true],
    ['……请检查网络连接后再试', true],
    ['API认证失败', true],
    ['报告：服务器内部错误的影响', true],
    ['API密钥未配置', true],
    ['电能质量良好', false],
    ['请求已超时', false],
  ];
  for (const [answer, expected] of cases) assert.equal(unusable(answer), expected, String(answer));
  page.close();
});
