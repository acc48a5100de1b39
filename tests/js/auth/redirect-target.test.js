// Which "redirect" values the log-in and membership pages follow: only
// addresses inside the page's own origin, resolved before they are checked.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('../helpers/load-page.js');

const PAGES = [
  {
    origin: 'quorvex://localhost',
    cases: [
      ['search.html?from=app', 'quorvex://localhost/pages/search.html?from=app'],
      ['../pages/en/en_search.html#chat', 'quorvex://localhost/pages/en/en_search.html#chat'],
      ['/pages/user_web.html', 'quorvex://localhost/pages/user_web.html'],
      ['quorvex://localhost/pages/electricity-analysis.html', 'quorvex://localhost/pages/electricity-analysis.html'],
      ['quorvex://elsewhere/pages/search.html', null],
      ['//elsewhere.example/pages/search.html', null],
      ['https://elsewhere.example/pages/search.html', null],
      ['javascript:alert(1)', null],
      [' JavaScript:alert(1)', null],
      ['java\tscript:alert(1)', null],
      ['data:text/html,<script>alert(1)</script>', null],
      ['quorvex://user@localhost/pages/search.html', null],
      ['', null],
      [null, null],
    ],
  },
  {
    origin: 'https://www.kavel.example',
    cases: [
      ['https://www.kavel.example/pages/search.html', 'https://www.kavel.example/pages/search.html'],
      ['http://www.kavel.example/pages/search.html', null],
      ['https://www.kavel.example:8443/pages/search.html', null],
      ['//elsewhere.example/x', null],
      ['/\\elsewhere.example/x', null],
      ['https:elsewhere.example', 'https://www.kavel.example/pages/elsewhere.example'],
      ['https://www.kavel.example.elsewhere.example/', null],
      ['http://[::1', null],
    ],
  },
];

for (const { origin, cases } of PAGES) {
  test(`redirect targets on a page of ${origin}`, async (t) => {
    const page = await loadPage({ url: origin + '/pages/login.html', scripts: ['assets/js/authing-auth.js'] });
    for (const [value, expected] of cases) {
      await t.test(JSON.stringify(value), () => {
        assert.equal(page.window.AuthManager.safeRedirectTarget(value), expected);
      });
    }
  });
}
