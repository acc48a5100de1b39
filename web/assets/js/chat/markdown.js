/*
 * renderMarkdown(text): the chat's small Markdown renderer. One pass over the
 * lines, no library. The text is escaped before anything else, so nothing a
 * model writes can become markup: only the tags emitted here reach the page.
 */
(function () {
  'use strict';

  function escapeHtml(text) {
    return text
      .replace(/&/g, '&amp;')
      .replace(/</g, '&lt;')
      .replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;')
      .replace(/'/g, '&#039;');
  }

  function withBold(line) {
    return line.replace(/\*\*([^*]+)\*\*/g, '<strong>$1</strong>');
  }

  function isBulletLine(line) {
    if (/^[•-]\s/.test(line)) return true;
    return /^\*\s/.test(line) && line.length > 2;
  }

  function isNumberedLine(line) {
    return /^\d+\.\s/.test(line);
  }

  function blockLine(line) {
    const bold = withBold(line);
    const heading = /^(#{1,3})\s+(.*)$/.exec(bold);
    if (heading) {
      const level = heading[1].length;
      return '<h' + level + '>' + heading[2] + '</h' + level + '>';
    }
    return bold === '' ? '<br>' : '<p>' + bold + '</p>';
  }

  function renderMarkdown(text) {
    if (!text) return '';
    const escaped = escapeHtml(String(text).replace(/\r\n?/g, '\n'));
    const html = [];
    let openList = null;

    function openListOf(kind) {
      if (openList === kind) return;
      if (openList) html.push('</' + openList + '>');
      html.push('<' + kind + '>');
      openList = kind;
    }

    function closeList() {
      if (!openList) return;
      html.push('</' + openList + '>');
      openList = null;
    }

    escaped.split('\n').forEach(function (rawLine) {
      const line = rawLine.trim();
      if (isBulletLine(line)) {
        openListOf('ul');
        html.push('<li>' + withBold(line.replace(/^[•*-]\s+/, '')) + '</li>');
      } else if (isNumberedLine(line)) {
        openListOf('ol');
        html.push('<li>' + withBold(line.replace(/^\d+\.\s+/, '')) + '</li>');
      } else {
        closeList();
        html.push(blockLine(line));
      }
    });
    closeList();
    return html.join('');
  }

  window.renderMarkdown = renderMarkdown;
})();
