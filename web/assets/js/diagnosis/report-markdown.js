/*
 * The converter that renders a finished report answer into the result body.
 * The whole answer is escaped first, so model output never becomes markup;
 * only the few constructs below are turned into elements afterwards:
 * headings, bold, table rows, list items, line breaks and three labels.
 * Load after escape-html.js. Publishes DiagnosisMarkdown (parseMarkdown, escapeHtml).
 */
(function () {
  'use strict';

  const escapeHtml = window.escapeHtml;

  // Longest prefix first would turn "#### x" into an h3 with "# x"; the prefix
  // includes its space, so each rule only matches its own level.
  const HEADINGS = [
    [/^### (.*)$/gm, 'h3'],
    [/^#### (.*)$/gm, 'h4'],
    [/^## (.*)$/gm, 'h2'],
    [/^# (.*)$/gm, 'h1'],
  ];

  function headings(html) {
    return HEADINGS.reduce(function (text, rule) {
      return text.replace(rule[0], '<' + rule[1] + '>$1</' + rule[1] + '>');
    }, html);
  }

  function bold(html) {
    return html.replace(/\*\*(.+?)\*\*/g, '<strong>$1</strong>');
  }

  // Cells of a line that holds a "|...|" run with more than one cell, else null.
  function tableCells(line) {
    const first = line.indexOf('|');
    const last = line.lastIndexOf('|');
    if (first === -1 || last === first) return null;
    const cells = line.slice(first, last + 1).split('|')
      .map(function (cell) { return cell.trim(); })
      .filter(function (cell) { return cell !== ''; });
    if (cells.length < 2) return null;
    return { before: line.slice(0, first), cells: cells, after: line.slice(last + 1) };
  }

  function isSeparator(cells) {
    return cells.every(function (cell) { return /^:?-+:?$/.test(cell); });
  }

  function row(cells, tag) {
    return '<tr>' + cells.map(function (cell) { return '<' + tag + '>' + cell + '</' + tag + '>'; }).join('') + '</tr>';
  }

  // One table per run of consecutive table lines. A dash separator under the
  // first row makes that row the header and is not shown as data.
  function tableHtml(rows) {
    const hasHeader = rows.length >= 2 && isSeparator(rows[1].cells);
    const body = (hasHeader ? rows.slice(2) : rows).filter(function (r) { return !isSeparator(r.cells); });
    let html = '<table class="analysis-table">';
    if (hasHeader) html += '<thead>' + row(rows[0].cells, 'th') + '</thead>';
    if (body.length > 0) html += '<tbody>' + body.map(function (r) { return row(r.cells, 'td'); }).join('') + '</tbody>';
    return rows[0].before + html + '</table>' + rows[rows.length - 1].after;
  }

  function tables(html) {
    const out = [];
    let run = [];
    function flush() {
      if (run.length > 0) out.push(tableHtml(run));
      run = [];
    }
    html.split('\n').forEach(function (line) {
      const parsed = tableCells(line);
      if (parsed) {
        run.push(parsed);
      } else {
        flush();
        out.push(line);
      }
    });
    flush();
    return out.join('\n');
  }

  // Items become li; everything from the first item to the last is one list.
  function lists(html) {
    const withItems = html.replace(/^- (.*)$/gm, '<li>$1</li>');
    const first = withItems.indexOf('<li>');
    const last = withItems.lastIndexOf('</li>');
    if (first === -1) return withItems;
    const end = last + '</li>'.length;
    return withItems.slice(0, first) + '<ul>' + withItems.slice(first, end) + '</ul>' + withItems.slice(end);
  }

  function specialLabels(html) {
    return html.replace(/(结论|日期|研究员)([：:])/g, '<span class="special-text">$1$2</span>');
  }

  function parseMarkdown(text) {
    if (!text) return '';
    let html = escapeHtml(text).replace(/\r\n?/g, '\n');
    html = headings(html);
    html = bold(html);
    html = tables(html);
    html = lists(html);
    html = html.replace(/\n/g, '<br>');
    html = specialLabels(html);
    return html.replace(/\s+/g, ' ').trim();
  }

  window.DiagnosisMarkdown = { parseMarkdown: parseMarkdown, escapeHtml: escapeHtml };
})();
