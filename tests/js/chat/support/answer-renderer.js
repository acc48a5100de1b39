// The chat's answer renderer as the chat pages load it: renderMarkdown and
// the incremental view (KavelApp.streamingRender), on the page set's one
// Markdown path (marked, DOMPurify, KaTeX).
'use strict';

const { loadPage } = require('../../helpers/load-page.js');

const RENDERER_SCRIPTS = [
  'assets/js/visible-controls.js',
  'assets/js/escape-html.js',
  'assets/vendor/marked/marked.umd.js',
  'assets/vendor/dompurify/purify.min.js',
  'assets/vendor/katex/katex.min.js',
  'assets/js/answer-markdown.js',
  'assets/js/chat/workspace-texts.js',
  'assets/js/chat/rich-markdown.js',
  'assets/js/chat/rich-streaming.js',
];

async function rendererPage() {
  return loadPage({
    url: 'https://tools.example.com/pages/search.html',
    body: '<div id="view"></div><div id="whole"></div>',
    scripts: RENDERER_SCRIPTS,
  });
}

// Markup as the page shows it: parsed, then serialised (entity spelling aside).
function shown(document, html) {
  const holder = document.createElement('div');
  holder.innerHTML = html;
  return holder.innerHTML;
}

module.exports = { RENDERER_SCRIPTS, rendererPage, shown };
