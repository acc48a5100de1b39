// The wall's start-up under a fake clock: it waits for its libraries (every
// 100 ms, at most 50 times), starts without the chart library after that with
// the console warnings, and reports a monitor that fails to start in the modal.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadWall } = require('./wall.js');

const INIT = 'pages/real_time_electricity_scada/assets/js/scada-init.js';
const MARKED = 'assets/vendor/marked/marked.umd.js';

test('with everything loaded the monitor starts at the first check', async () => {
  const wall = await loadWall({
    chart: true,
    extraScripts: [MARKED, INIT],
    globals: { AIProxy: { callAlibabaStream() {} } },
  });
  assert.ok(wall.window.waterMonitorInstance instanceof wall.window.RealtimeWaterMonitor);
  assert.equal(typeof wall.window.waterMonitorInstance.analyzeWater, 'function', 'the AI operations are attached');
  assert.notEqual(wall.text('temp-value'), '--');
  wall.window.waterMonitorInstance.destroy();
  wall.page.close();
});

test('without the chart library: 50 checks 100 ms apart, then a start with warnings', async () => {
  const wall = await loadWall({ extraScripts: [MARKED, INIT], globals: { AIProxy: { callAlibabaStream() {} } } });
  wall.clock.advance(4900);
  assert.equal(wall.window.waterMonitorInstance, undefined, 'still waiting after 49 checks');
  wall.clock.advance(100);
  assert.ok(wall.window.waterMonitorInstance, 'started after the 50th');
  const warnings = wall.page.messages('warn');
  assert.ok(warnings.includes('部分依赖加载超时，继续初始化'), warnings.join('\n'));
  assert.ok(warnings.includes('Chart.js未加载，图表功能可能不可用'));
  assert.notEqual(wall.text('temp-value'), '--', 'values work without charts');
  wall.window.waterMonitorInstance.destroy();
  wall.page.close();
});

test('a monitor that fails to start is reported in the modal', async () => {
  const wall = await loadWall({
    chart: true,
    extraScripts: [MARKED, INIT],
    globals: { AIProxy: { callAlibabaStream() {} } },
    beforeStart: (window) => {
      window.RealtimeWaterMonitor.prototype.init = () => {
        throw new Error('boom');
      };
    },
  });
  assert.equal(wall.window.waterMonitorInstance, undefined);
  assert.ok(wall.document.getElementById('alert-modal').classList.contains('active'));
  assert.equal(wall.document.querySelector('.alert-modal-header h3').textContent, '错误');
  assert.equal(wall.document.getElementById('alert-modal-body').textContent, '监控系统初始化失败: boom');
  wall.page.close();
});
