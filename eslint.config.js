// JS lint (scripts/check): rules that catch real faults (undefined names,
// unused variables, redeclarations, unreachable code, duplicate keys), not
// layout, which is the formatter's (scripts/format).
'use strict';

const js = require('@eslint/js');
const globals = require('globals');

module.exports = [
  {
    ignores: [
      'node_modules/**',
      'build*/**',
      'test-results/**',
      'bench/out/**',
      'app-dist.staging.*/**',
      // The page set as served: only the four templates filled in by
      // scripts/build-app-dist (their sources are *.in) and the scripts it
      // assembles from page-parts/ are linted there, not their sources.
      'app-dist/**/*',
      '!app-dist/config.js',
      '!app-dist/assets/',
      '!app-dist/assets/js/',
      '!app-dist/assets/js/ai_proxy.js',
      '!app-dist/assets/js/app-client.js',
      '!app-dist/assets/js/app-runtime.js',
      '!app-dist/assets/js/authing-auth.js',
      'web/assets/js/app-client.js',
      // Test data, byte for byte (one file is deliberately not a script).
      'tests/cpp/store/fixture/**',
    ],
  },
  js.configs.recommended,
  {
    languageOptions: { ecmaVersion: 2024 },
    rules: {
      // A callback keeps the parameters of the signature it implements and a
      // catch its error even where one body ignores them; an unused variable
      // is a fault.
      'no-unused-vars': ['error', { args: 'none', caughtErrors: 'none' }],
    },
  },
  // The tests, benchmarks and scripts: CommonJS under Node. The code they hand
  // to the browser (page.evaluate, addInitScript) runs in the page, where the
  // browser's names exist.
  {
    files: ['tests/**/*.js', 'bench/**/*.js', 'scripts/**/*.js', 'eslint.config.js'],
    languageOptions: {
      sourceType: 'commonjs',
      globals: { ...globals.node, ...globals.browser },
    },
  },
  // The sandbox tests read and drive the sandbox page's own top-level
  // variables and functions inside the page.
  {
    files: ['tests/e2e/sandbox/**/*.js'],
    languageOptions: {
      globals: Object.fromEntries(
        [
          'STATUS_TEXTS', 'applyClock', 'breakerState', 'canvasContext', 'devices', 'drawScene', 'flowDashOffset',
          'flowSpeed', 'gridStep',
          'isDragging', 'particleOffset', 'renderPhysicsFormula', 'resetViewport', 'selectedDevice',
          'showGrid', 'showSelectedPanel', 'spawn', 'syncViews', 'toggleSelected', 'typesetterTimer',
          'viewH', 'viewW',
        ].map((name) => [name, 'writable']),
      ),
    },
  },
  // The page scripts: plain global scripts in the browser. A top-level
  // declaration is what a script publishes to the others, so only unused
  // locals count. `module` is only tested for, to export a table to the tests.
  {
    files: ['web/**/*.js', 'app-dist/**/*.js', 'page-parts/**/*.js', 'tests/shell/fixture/**/*.js'],
    languageOptions: {
      sourceType: 'script',
      globals: { ...globals.browser, module: 'readonly' },
    },
    rules: {
      'no-unused-vars': ['error', { vars: 'local', args: 'none', caughtErrors: 'none' }],
    },
  },
  // The installable app's service workers.
  {
    files: ['web/pages/sw.js', 'tests/shell/fixture/pages/sw.js'],
    languageOptions: { globals: { ...globals.serviceworker } },
  },
];
