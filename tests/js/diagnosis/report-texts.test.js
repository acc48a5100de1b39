// The report texts: the value lines of both prompts in both languages, the
// site names and their legacy keys, the fallback report and the follow-us
// brand in app mode.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openEngine } = require('./support.js');

const DEFAULTS = { voltage: 220, frequency: 50, powerFactor: 0.92, thd: 3, unbalance: 1.5, cableTemp: 45 };

let zh;
let en;
test.before(async () => {
  zh = await openEngine({ lang: 'zh' });
  en = await openEngine({ lang: 'en' });
});
test.after(() => {
  zh.close();
  en.close();
});

test('Chinese operations prompt: heading with the site name, value lines with plain numbers', () => {
  const lines = zh.window.DiagnosisTexts.operationsPrompt('datacenter', {
    ...DEFAULTS,
    voltage: 221,
    frequency: 50.05,
  }).split('\n');
  assert.equal(lines.length, 24);
  assert.equal(lines[0], '【数据中心/UPS 电能质量会诊】');
  assert.equal(lines[5], '• 三相电压：221 V    • 频率：50.05 Hz');
  assert.equal(lines[6], '• 功率因数：0.92    • 谐波畸变率 THD：3%');
  assert.equal(lines[7], '• 三相不平衡度：1.5%     • 线缆/母线温度：45 °C');
  assert.equal(lines[23], '可引用 GB/T 12325、GB/T 14549 等国标。保持专业、简洁、可执行。');
  assert.deepEqual([lines[1], lines[3], lines[8]], ['', '', '']);
});

test('English operations prompt for the defaults: whole numbers carry no decimals', () => {
  const lines = en.window.DiagnosisTexts.operationsPrompt('datacenter', DEFAULTS).split('\n');
  assert.equal(lines[0], '[Power quality consultation – Data center / UPS]');
  assert.equal(lines[5], '• 3-phase voltage: 220 V    • Frequency: 50 Hz');
  assert.equal(lines[6], '• Power factor: 0.92    • THD: 3%');
  assert.equal(lines[7], '• Phase unbalance: 1.5%     • Cable/bus temp.: 45 °C');
  assert.match(lines[23], /Reply in English only\.$/);
});

test('a record field that is absent falls back to its SCADA key', () => {
  const prompt = zh.window.DiagnosisTexts.operationsPrompt('park', { ...DEFAULTS, voltage: null, temperature: 230 });
  assert.match(prompt, /三相电压：230 V/);
});

test('site names: the four types, the legacy aliases, unknown keys mean park', () => {
  const cases = [
    ['park', '园区配电房', 'Park distribution room'],
    ['fish', '园区配电房', 'Park distribution room'],
    ['factory', '工业厂房', 'Industrial plant'],
    ['shrimp', '工业厂房', 'Industrial plant'],
    ['substation', '变电站/开闭所', 'Substation / switchgear'],
    ['crab', '变电站/开闭所', 'Substation / switchgear'],
    ['datacenter', '数据中心/UPS', 'Data center / UPS'],
    ['shellfish', '数据中心/UPS', 'Data center / UPS'],
    ['toString', '园区配电房', 'Park distribution room'],
    ['', '园区配电房', 'Park distribution room'],
  ];
  for (const [key, chinese, english] of cases) {
    assert.equal(zh.window.DiagnosisTexts.siteName(key), chinese, key);
    assert.equal(en.window.DiagnosisTexts.siteName(key), english, key);
  }
});

test('expert prompts: a measurement table of the six values under a dated line', () => {
  const chinese = zh.window.DiagnosisTexts.getScientistPrompt('factory', DEFAULTS).split('\n');
  assert.equal(chinese[0], '作为电能质量高级工程师，请针对「工业厂房」生成科学分析报告：');
  assert.match(chinese[2], /^【检测数据】\S/);
  assert.deepEqual(chinese.slice(3, 11), [
    '| 参数 | 实测值 | 单位 |',
    '|------|--------|------|',
    '| 三相电压 | 220 | V |',
    '| 频率 | 50 | Hz |',
    '| 功率因数 | 0.92 | - |',
    '| 谐波 THD | 3 | % |',
    '| 三相不平衡度 | 1.5 | % |',
    '| 线缆/母线温度 | 45 | °C |',
  ]);
  const english = en.window.DiagnosisTexts.getScientistPrompt('factory', DEFAULTS).split('\n');
  assert.equal(
    english[0],
    'As a senior power quality engineer, generate a scientific report in English for site: Industrial plant.',
  );
  assert.match(english[2], /^\[Measurements\] \d{1,2}\/\d{1,2}\/\d{4}, /, 'US English date format');
  assert.equal(english[10], '| Cable/bus temp. | 45 | °C |');
  assert.match(english[12], /^Sections: 1\) vs GB\/T limits/);
});

test('the fallback report is fixed text in the page language', () => {
  const chinese = zh.window.DiagnosisTexts.getMockAnalysis().split('\n');
  assert.equal(chinese.length, 17);
  assert.equal(chinese[0], '## 电能质量分析报告');
  assert.equal(chinese[7], '2. **频率 50.0 Hz**：稳定');
  const english = en.window.DiagnosisTexts.getMockAnalysis().split('\n');
  assert.equal(english[3], 'Overall power quality is **good** for normal O&M.');
  assert.equal(english[16], '- Infrared scan busbars quarterly');
});

test('the text table: metric names from the metric model, the follow-us brand by mode', async () => {
  const L = zh.window.DiagnosisTexts.L;
  assert.equal(L.zh.ammoniaConc, '频率');
  assert.equal(L.en.alkalinity, 'THD');
  assert.equal(zh.window.DiagnosisTexts.text('tiktokIntro'), '关注澄岳科技，获取更多电力运维与 AI 诊断案例！');
  assert.equal(
    en.window.DiagnosisTexts.text('tiktokIntro'),
    'Follow Kavel Tech for power O&M and AI diagnostic cases!',
  );
  const app = await openEngine({ lang: 'en', sessionStorage: { kavel_app_tool: '1' } });
  assert.equal(app.window.DiagnosisTexts.text('tiktokIntro'), 'Follow Quorvex for power O&M and AI diagnostic cases!');
  app.close();
});
