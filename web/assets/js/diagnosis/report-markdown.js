/*
 * The finished report answer as markup: the page set's one Markdown path
 * (answer-markdown.js: marked and DOMPurify; what the model writes as markup
 * is shown as text), with a line end inside a paragraph kept as a line break,
 * and then the report's own look: tables carry the report's table style and
 * the three labels "结论", "日期" and "研究员" before a colon are marked.
 *
 * Load after escape-html.js and answer-markdown.js. Publishes
 * DiagnosisMarkdown (parseMarkdown, escapeHtml).
 */
(function () {
  'use strict';

  const LABEL = /(结论|日期|研究员)([：:])/g;

  // Text outside code, in document order (collected first: marking changes the tree).
  function textNodes(root) {
    const found = [];
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.parentElement || !node.parentElement.closest('code, pre')) found.push(node);
    }
    return found;
  }

  function markLabels(root) {
    textNodes(root).forEach(function (node) {
      const text = node.nodeValue;
      LABEL.lastIndex = 0;
      if (!LABEL.test(text)) return;
      const parts = document.createDocumentFragment();
      let at = 0;
      text.replace(LABEL, function (match, name, colon, offset) {
        if (offset > at) parts.appendChild(document.createTextNode(text.slice(at, offset)));
        const label = document.createElement('span');
        label.className = 'special-text';
        label.textContent = name + colon;
        parts.appendChild(label);
        at = offset + match.length;
        return match;
      });
      if (at < text.length) parts.appendChild(document.createTextNode(text.slice(at)));
      /** @type {Text} */ (node).replaceWith(parts);
    });
  }

  function parseMarkdown(text) {
    if (!text) return '';
    const holder = document.createElement('template');
    holder.innerHTML = window.KavelMarkdown.toHtml(text, { breaks: true });
    holder.content.querySelectorAll('table').forEach(function (table) {
      table.className = 'analysis-table';
    });
    markLabels(holder.content);
    return holder.innerHTML.trim();
  }

  window.DiagnosisMarkdown = { parseMarkdown: parseMarkdown, escapeHtml: window.escapeHtml };
})();
