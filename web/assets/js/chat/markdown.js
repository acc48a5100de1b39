/*
 * renderMarkdown(text): the chat's small Markdown renderer. One pass over the
 * lines, no library; each line's markup depends on that line alone (a list
 * item also on the line before), which is what lets a streamed answer be
 * rendered line by line (streaming-render.js). The text is escaped before anything else, so nothing a
 * model writes can become markup: only the tags emitted here reach the page.
 */
(function () {
  'use strict';

  // Direction overrides and invisible spaces show as codes (visible-controls.js, where the page has it).
  function escapeHtml(text) {
    return window.escapeHtml(window.KavelText ? window.KavelText.showHiddenControls(text) : text);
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

  // One line (already escaped and trimmed): the list it belongs to, if any, and its markup.
  function renderLine(line) {
    if (isBulletLine(line)) return { list: 'ul', html: '<li>' + withBold(line.replace(/^[•*-]\s+/, '')) + '</li>' };
    if (isNumberedLine(line)) return { list: 'ol', html: '<li>' + withBold(line.replace(/^\d+\.\s+/, '')) + '</li>' };
    return { list: null, html: blockLine(line) };
  }

  function renderMarkdown(text) {
    if (!text) return '';
    const escaped = escapeHtml(String(text).replace(/\r\n?/g, '\n'));
    const html = [];
    let openList = null;
    escaped.split('\n').forEach(function (rawLine) {
      const rendered = renderLine(rawLine.trim());
      if (rendered.list !== openList) {
        if (openList) html.push('</' + openList + '>');
        if (rendered.list) html.push('<' + rendered.list + '>');
        openList = rendered.list;
      }
      html.push(rendered.html);
    });
    if (openList) html.push('</' + openList + '>');
    return html.join('');
  }

  // The markup of one raw line of an answer (not yet escaped).
  function renderRawLine(rawLine) {
    return renderLine(escapeHtml(rawLine).trim());
  }

  window.renderMarkdown = renderMarkdown;
  window.KavelApp = window.KavelApp || {};
  window.KavelApp.markdownLines = { renderRawLine: renderRawLine };
})();
