/*
 * renderMarkdown(text): the chat's answers as markup. An answer is cut into
 * blocks: a fenced code block (with a copy button), a display formula
 * ($$ … $$), a table (a "|" line followed by a delimiter row), or one line.
 * Each line is its own element, as the chat has always shown answers: a
 * heading (# to ###), an item of a bulleted (-, •, *) or numbered list, a
 * paragraph, or a break for an empty line. What a line says inside goes
 * through the page set's one Markdown path (answer-markdown.js: marked and
 * DOMPurify, links only to web and mail addresses and opening outside the
 * app, formulas through KaTeX with trust off), and so do tables. Direction
 * overrides and invisible spaces show as codes (visible-controls.js).
 *
 * Each block is "settled" once later text can no longer change it, which is
 * what lets a streamed answer add finished blocks once (rich-streaming.js).
 *
 * Loads after escape-html.js, visible-controls.js, answer-markdown.js and
 * workspace-texts.js.
 */
(function () {
  'use strict';

  const markdown = window.KavelMarkdown;
  const escapeHtml = window.escapeHtml;
  const CHAT_MARKDOWN = { formulas: true, boldOnly: true };

  const FENCE = /^(`{3,}|~{3,})\s*([\w+#.-]*)/;
  const DELIMITER_ROW = /^\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?$/;
  // A line without any of these is its text as it stands (what marked would make of it, sooner).
  const MARKDOWN_INLINE = /[`$\\[~<>&*|@]|https?:\/\/|www\./i;
  // Likewise a line whose only Markdown is bold: the commonest kind of line in
  // an answer, and the one a stream rebuilds most often. A bold run is what
  // marked takes for one: no blank just inside either pair of asterisks.
  const BOLD = /\*\*(?!\s)([^*]*[^*\s])\*\*/g;
  // A bold run still arriving: one "**" and no other asterisk pairs with nothing.
  const OPEN_BOLD = /^[^*]*\*\*[^*]*$/;

  function chatText(key) {
    return window.KavelApp.workspaceText(key);
  }

  // ---- blocks ------------------------------------------------------------

  // The line that starts at `at`: its text and where the next begins (-1: the line is still open).
  function lineAt(text, at) {
    const end = text.indexOf('\n', at);
    if (end === -1) return { text: text.slice(at), next: -1 };
    return { text: text.slice(at, end), next: end + 1 };
  }

  function fenceBlock(text, start, first) {
    const opening = FENCE.exec(first.text.trim());
    const marker = opening[1];
    let at = first.next;
    while (at !== -1 && at < text.length) {
      const line = lineAt(text, at);
      const trimmed = line.text.trim();
      if (trimmed.length >= marker.length && trimmed === marker[0].repeat(trimmed.length)) {
        return { kind: 'code', start: start, end: line.next === -1 ? text.length : line.next, settled: line.next !== -1, lang: opening[2], closed: true };
      }
      at = line.next;
    }
    return { kind: 'code', start: start, end: text.length, settled: false, lang: opening[2], closed: false };
  }

  function formulaBlock(text, start, first) {
    const trimmed = first.text.trim();
    if (trimmed.length >= 4 && trimmed.endsWith('$$')) {
      return { kind: 'math', start: start, end: first.next === -1 ? text.length : first.next, settled: first.next !== -1, closed: true };
    }
    let at = first.next;
    while (at !== -1 && at < text.length) {
      const line = lineAt(text, at);
      if (line.text.trim().endsWith('$$')) {
        return { kind: 'math', start: start, end: line.next === -1 ? text.length : line.next, settled: line.next !== -1, closed: true };
      }
      at = line.next;
    }
    return { kind: 'math', start: start, end: text.length, settled: false, closed: false };
  }

  // A "|" line: a table when the next line is a delimiter row. Until that next
  // line is complete nobody can tell, so the line stays unsettled.
  function pipeBlock(text, start, first) {
    const second = first.next === -1 ? null : lineAt(text, first.next);
    const isTable = second !== null && DELIMITER_ROW.test(second.text.trim()) && second.text.indexOf('-') !== -1;
    if (!isTable) {
      return { kind: 'line', start: start, end: first.next === -1 ? text.length : first.next, settled: second !== null && second.next !== -1 };
    }
    let at = second.next;
    while (at !== -1 && at < text.length) {
      const line = lineAt(text, at);
      if (!line.text.trim().startsWith('|')) {
        return { kind: 'table', start: start, end: at, settled: line.next !== -1 };
      }
      at = line.next;
    }
    return { kind: 'table', start: start, end: text.length, settled: false };
  }

  // The blocks of `text` (line ends already "\n") from `from`, which is the start of a line.
  // Once one block is unsettled, every later one is too.
  function parseBlocks(text, from) {
    const blocks = [];
    let at = from || 0;
    let settledSoFar = true;
    while (at < text.length) {
      const first = lineAt(text, at);
      const trimmed = first.text.trim();
      let block;
      if (first.next !== -1 && FENCE.test(trimmed)) block = fenceBlock(text, at, first);
      else if (first.next !== -1 && trimmed.startsWith('$$')) block = formulaBlock(text, at, first);
      else if (trimmed.startsWith('|')) block = pipeBlock(text, at, first);
      else block = { kind: 'line', start: at, end: first.next === -1 ? text.length : first.next, settled: first.next !== -1 };
      settledSoFar = settledSoFar && block.settled;
      block.settled = settledSoFar;
      block.source = text.slice(block.start, block.end);
      blocks.push(block);
      at = block.end;
    }
    // A text that ends with a line end has one more, empty, line (as the line renderer sees it).
    if (text.length > 0 && text.endsWith('\n') && at === text.length) {
      blocks.push({ kind: 'line', start: at, end: at, settled: false, source: '' });
    } else if (text.length === 0) {
      blocks.push({ kind: 'line', start: 0, end: 0, settled: false, source: '' });
    }
    return blocks;
  }

  function withoutLineEnd(source) {
    return source.endsWith('\n') ? source.slice(0, -1) : source;
  }

  // ---- rendering one block -------------------------------------------------

  function inline(text) {
    if (!MARKDOWN_INLINE.test(text)) return escapeHtml(text);
    if (!MARKDOWN_INLINE.test(text.replace(BOLD, '$1'))) {
      return escapeHtml(text).replace(BOLD, '<strong>$1</strong>');
    }
    if (OPEN_BOLD.test(text) && !MARKDOWN_INLINE.test(text.replace('**', ''))) return escapeHtml(text);
    return markdown.inlineHtml(text, CHAT_MARKDOWN);
  }

  // One line: the list it belongs to, if any, and its markup.
  function renderLine(rawLine) {
    const line = rawLine.trim();
    if (line === '') return { list: null, html: '<br>' };
    if (/^[•-]\s/.test(line) || (/^\*\s/.test(line) && line.length > 2)) {
      return { list: 'ul', html: '<li>' + inline(line.replace(/^[•*-]\s+/, '')) + '</li>' };
    }
    if (/^\d+\.\s/.test(line)) return { list: 'ol', html: '<li>' + inline(line.replace(/^\d+\.\s+/, '')) + '</li>' };
    const heading = /^(#{1,3})\s+(.*)$/.exec(line);
    if (heading) {
      const level = heading[1].length;
      return { list: null, html: '<h' + level + '>' + inline(heading[2]) + '</h' + level + '>' };
    }
    return { list: null, html: '<p>' + inline(line) + '</p>' };
  }

  function codeBody(block) {
    const inner = withoutLineEnd(block.source);
    const firstEnd = inner.indexOf('\n');
    if (firstEnd === -1) return '';
    let body = inner.slice(firstEnd + 1);
    if (block.closed) {
      const lastEnd = body.lastIndexOf('\n');
      body = lastEnd === -1 ? '' : body.slice(0, lastEnd);
    }
    return body;
  }

  function renderCode(block) {
    const lang = block.lang || '';
    return '<div class="chat-code-block"><div class="chat-code-bar"><span class="chat-code-lang">' + escapeHtml(lang) +
      '</span><button type="button" class="chat-code-copy" aria-label="' + escapeHtml(chatText('copyCodeLabel')) + '">' +
      escapeHtml(chatText('copyCode')) + '</button></div><pre><code' + (lang ? ' class="language-' + escapeHtml(lang) + '"' : '') + '>' +
      escapeHtml(codeBody(block)) + '</code></pre></div>';
  }

  function renderMath(block) {
    const source = withoutLineEnd(block.source).trim();
    if (!block.closed) return '<p class="chat-formula-open">' + escapeHtml(source) + '</p>';
    const tex = source.slice(2, -2).trim();
    return '<div class="chat-formula">' + markdown.formulaHtml(tex, true) + '</div>';
  }

  function renderTable(block) {
    return '<div class="chat-table-wrap">' + markdown.toHtml(withoutLineEnd(block.source), CHAT_MARKDOWN) + '</div>';
  }

  // A block's markup and the list it belongs to (only plain lines join lists).
  function renderBlock(parsed) {
    const block = withControlsShown(parsed);
    if (block.kind === 'code') return { list: null, html: renderCode(block) };
    if (block.kind === 'math') return { list: null, html: renderMath(block) };
    if (block.kind === 'table') return { list: null, html: renderTable(block) };
    return renderLine(withoutLineEnd(block.source));
  }

  function normalise(text) {
    return String(text).replace(/\r\n?/g, '\n');
  }

  // The block with its direction overrides and invisible spaces shown as codes;
  // done a block at a time, so that a stream does it only for what is new.
  function withControlsShown(block) {
    if (!window.KavelText) return block;
    return Object.assign({}, block, { source: window.KavelText.showHiddenControls(block.source) });
  }

  function renderRichMarkdown(text) {
    if (!text) return '';
    const html = [];
    let openList = null;
    parseBlocks(normalise(text), 0).forEach(function (block) {
      const rendered = renderBlock(block);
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

  // The copy button of every code block, wherever the answer sits.
  document.addEventListener('click', function (event) {
    const target = /** @type {Element | null} */ (event.target instanceof Element ? event.target : null);
    const button = target && target.closest('.chat-code-copy');
    if (!button) return;
    const code = button.closest('.chat-code-block').querySelector('code');
    const clipboard = navigator.clipboard;
    if (!code || !clipboard || typeof clipboard.writeText !== 'function') return;
    clipboard.writeText(code.textContent || '').then(function () {
      button.textContent = chatText('copied');
      setTimeout(function () {
        button.textContent = chatText('copyCode');
      }, 1500);
    }, function () {});
  });

  window.renderMarkdown = renderRichMarkdown;
  window.KavelApp = window.KavelApp || {};
  window.KavelApp.richMarkdown = {
    parseBlocks: parseBlocks,
    renderBlock: renderBlock,
    normalise: normalise,
    codeBody: function (block) {
      return codeBody(withControlsShown(block));
    },
    isPlainLine: function (rawLine) {
      return !MARKDOWN_INLINE.test(rawLine);
    },
  };
})();
