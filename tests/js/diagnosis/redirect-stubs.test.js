// The tool's former addresses replace themselves at once by the diagnosis page
// of their language, and say so in one line for a browser without scripts.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('../helpers/load-page.js');

const STUBS = [
  [
    'quorvex://localhost/pages/water-analysis.html',
    'quorvex://localhost/pages/electricity-analysis.html',
    '正在跳转…',
    '页面已迁移至 电能质量分析。',
    'electricity-analysis.html',
  ],
  [
    'quorvex://localhost/pages/en/en_water-analysis.html',
    'quorvex://localhost/pages/en/en_electricity-analysis.html',
    'Redirecting…',
    'Moved to Power quality analysis.',
    'en_electricity-analysis.html',
  ],
];

for (const [from, to, title, line, refresh] of STUBS) {
  test(`${new URL(from).pathname} moves on to ${new URL(to).pathname}`, async () => {
    const page = await loadPage({ url: from });
    assert.deepEqual(page.navigations, [{ url: to, replace: true }]);
    assert.equal(page.document.title, title);
    assert.equal(page.document.body.textContent.trim(), line);
    assert.equal(page.document.querySelector('body a').getAttribute('href'), refresh);
    assert.equal(
      page.document.querySelector('meta[http-equiv="refresh"]').getAttribute('content'),
      `0; url=${refresh}`,
    );
    page.close();
  });
}
