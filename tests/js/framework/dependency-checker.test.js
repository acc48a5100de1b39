// The home pages' consistency report: what it finds and how it prints it.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain } = require('../helpers/load-page');

function homePage({
  features = '',
  scripts = [
    'assets/js/escape-html.js',
    'assets/js/utils.js',
    'assets/js/module-loader.js',
    'assets/js/central-registry.js',
  ],
} = {}) {
  const tags = (list) => list.map((src) => `<script src="../${src}"></script>`).join('');
  return loadPage({
    url: 'http://localhost:8001/pages/index.html',
    html:
      `<!DOCTYPE html><html><head>${tags(scripts)}<script>${features}</script>` +
      `${tags(['assets/js/dependency-checker.js'])}</head><body></body></html>`,
    manualTimers: true,
  });
}

test('a clean page passes', async () => {
  const page = await homePage({ features: "KavelApp.registry.register('initWeChatVideo', function () {});" });
  const report = plain(page.window.KavelApp.dependencyChecker.run());
  assert.deepEqual(report, { total: 0, errors: 0, warnings: 0, infos: 0, issues: [] });
  assert.ok(page.messages('log').includes('✅ 依赖关系检查通过'));
  page.close();
});

test('findings: an unregistered start function, a stray init global, a function that never ran, a failed module', async () => {
  const page = await homePage({
    features: `
      function initCharts() {}
      window.initLegacyThing = function () {};
      KavelApp.registry.register("initVideoPlayer", function () {});
      KavelModuleLoader.failed.add("charts");
      KavelModuleLoader.failed.add("video-player");`,
  });
  const report = plain(page.window.KavelApp.dependencyChecker.run());
  assert.deepEqual(report.issues, [
    { level: 'warning', message: '函数 initCharts 已定义但未注册到中央注册表' },
    { level: 'warning', message: '疑似全局污染: initLegacyThing' },
    { level: 'info', message: '函数 initVideoPlayer 已注册但未初始化' },
    { level: 'error', message: '以下模块初始化失败: charts, video-player' },
  ]);
  assert.deepEqual([report.total, report.errors, report.warnings, report.infos], [4, 1, 2, 1]);
  const groups = page.console.filter((e) => e.level === 'group').map((e) => e.args.join(' '));
  assert.deepEqual(groups, ['📋 依赖关系检查报告', '🔴 错误', '🟡 警告', 'ℹ️ 信息']);
  page.close();
});

test('a page without the framework reports the missing registry and loader', async () => {
  const page = await homePage({ scripts: [] });
  const report = plain(page.window.KavelApp.dependencyChecker.run());
  assert.deepEqual(
    report.issues.map((issue) => issue.message),
    ['中央注册表未初始化', '模块加载器未初始化'],
  );
  page.close();
});

test('the report runs by itself one second after DOMContentLoaded', async () => {
  const page = await homePage();
  assert.ok(page.timers.delays().includes(1000));
  assert.ok(!page.messages('log').includes('✅ 依赖关系检查通过'));
  page.timers.runPending();
  assert.ok(page.messages('log').includes('✅ 依赖关系检查通过'));
  page.close();
});
