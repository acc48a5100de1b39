/*
 * Richer answers: tables, fenced code (with a copy button), inline code, links
 * and formulas, on top of the chat's line renderer (markdown.js).
 *
 * An answer is cut into blocks: a fenced code block, a display formula
 * ($$ … $$), a table (a "|" line followed by a delimiter row), or one plain
 * line. A plain line keeps exactly the markup of the line renderer (headings,
 * lists, bold, paragraphs); only a line that holds inline code, a link, a
 * formula or a backslash goes through marked, so every answer the line
 * renderer already showed looks the same. Tables go through marked, formulas
 * through KaTeX (trust off: \href and \url stay inert), and everything either
 * library writes passes DOMPurify: raw HTML in an answer is shown as text,
 * links keep only http, https and mailto addresses and open outside the app
 * with rel="noopener".
 *
 * Each block is "settled" once later text can no longer change it, which is
 * what lets a streamed answer add finished blocks once (rich-streaming.js).
 *
 * Loads after markdown.js, workspace-texts.js, marked, DOMPurify and (for formulas) KaTeX; without
 * marked or DOMPurify the line renderer stays in charge.
 */
(function () {
  'use strict';

  const lines = window.KavelApp.markdownLines;
  const marked = window.marked;
  const purify = window.DOMPurify;
  if (!lines || !marked || !purify || typeof purify.sanitize !== 'function') return;

  const FENCE = /^(`{3,}|~{3,})\s*([\w+#.-]*)/;
  const DELIMITER_ROW = /^\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?$/;
  // A formula longer than this is shown as written (KaTeX's work grows with it).
  const MAX_FORMULA_LENGTH = 4000;
  // What makes a plain line worth handing to marked; anything else keeps the line renderer's markup.
  const RICH_INLINE = /[`$\\[~]|https?:\/\/|www\./i;
  const SAFE_LINK = /^(https?:|mailto:)/i;
  const escapeHtml = window.escapeHtml;

  function chatText(key) {
    return window.KavelApp.workspaceText(key);
  }

  // ---- formulas ----------------------------------------------------------

  function renderFormula(tex, display) {
    const katex = window.katex;
    if (!katex || tex.length > MAX_FORMULA_LENGTH) {
      return '<code class="chat-formula-source">' + escapeHtml(display ? '$$' + tex + '$$' : '$' + tex + '$') + '</code>';
    }
    return katex.renderToString(tex, {
      displayMode: display,
      throwOnError: false,
      trust: false,
      strict: 'ignore',
      maxSize: 20,
      maxExpand: 200,
    });
  }

  // $…$ inside a line: no blank just inside the dollars, no digit right after
  // the closing one (so "$5 and $6" stays money).
  const inlineMath = {
    name: 'inlineMath',
    level: 'inline',
    start: function (src) {
      const at = src.indexOf('$');
      return at === -1 ? undefined : at;
    },
    tokenizer: function (src) {
      const match = /^\$(?![\s$])((?:\\.|[^\\$\n])+?)\$(?!\d)/.exec(src);
      if (!match || /\s$/.test(match[1])) return undefined;
      return { type: 'inlineMath', raw: match[0], text: match[1] };
    },
    renderer: function (token) {
      return renderFormula(token.text, false);
    },
  };

  // ---- marked, set up for model output -------------------------------------

  function safeHref(href) {
    const value = String(href || '').trim();
    return SAFE_LINK.test(value) ? value : null;
  }

  const parser = new marked.Marked({
    gfm: true,
    breaks: false,
    extensions: [inlineMath],
    tokenizer: {
      // Bold only, as the line renderer has it: no italics from single * or _.
      emStrong: function (src) {
        const match = /^\*\*([^*]+)\*\*/.exec(src);
        if (!match) return undefined;
        return { type: 'strong', raw: match[0], text: match[1], tokens: this.lexer.inlineTokens(match[1]) };
      },
    },
    renderer: {
      // Markup written by the model is shown as text.
      html: function (token) {
        return escapeHtml(token.text);
      },
      link: function (token) {
        const inner = this.parser.parseInline(token.tokens);
        const href = safeHref(token.href);
        if (!href) return inner;
        return '<a href="' + escapeHtml(href) + '" target="_blank" rel="noopener noreferrer">' + inner + '</a>';
      },
      // Images from an answer are not fetched: the address is offered as a link.
      image: function (token) {
        const href = safeHref(token.href);
        const label = escapeHtml(token.text || token.href || '');
        if (!href) return label;
        return '<a href="' + escapeHtml(href) + '" target="_blank" rel="noopener noreferrer">' + label + '</a>';
      },
    },
  });

  // Every link opens outside the app and reveals nothing of the page.
  purify.addHook('afterSanitizeAttributes', function (node) {
    if (node.tagName !== 'A') return;
    const href = safeHref(node.getAttribute('href'));
    if (!href) {
      node.removeAttribute('href');
      node.removeAttribute('target');
      return;
    }
    node.setAttribute('target', '_blank');
    node.setAttribute('rel', 'noopener noreferrer');
  });

  const PURIFY_OPTIONS = { ADD_ATTR: ['target'], FORBID_TAGS: ['style', 'form', 'input', 'button', 'textarea', 'select'] };

  function sanitize(html) {
    return purify.sanitize(html, PURIFY_OPTIONS);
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

  function richInline(text) {
    return sanitize(parser.parseInline(text));
  }

  // One plain line, with the line renderer's markup; only the inline part differs for rich lines.
  function renderLine(rawLine) {
    const line = rawLine.trim();
    if (!RICH_INLINE.test(line)) return lines.renderRawLine(rawLine);
    if (/^[•-]\s/.test(line) || (/^\*\s/.test(line) && line.length > 2)) {
      return { list: 'ul', html: '<li>' + richInline(line.replace(/^[•*-]\s+/, '')) + '</li>' };
    }
    if (/^\d+\.\s/.test(line)) return { list: 'ol', html: '<li>' + richInline(line.replace(/^\d+\.\s+/, '')) + '</li>' };
    const heading = /^(#{1,3})\s+(.*)$/.exec(line);
    if (heading) {
      const level = heading[1].length;
      return { list: null, html: '<h' + level + '>' + richInline(heading[2]) + '</h' + level + '>' };
    }
    return { list: null, html: '<p>' + richInline(line) + '</p>' };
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
    return '<div class="chat-formula">' + sanitize(renderFormula(tex, true)) + '</div>';
  }

  function renderTable(block) {
    return '<div class="chat-table-wrap">' + sanitize(parser.parse(withoutLineEnd(block.source))) + '</div>';
  }

  // A block's markup and the list it belongs to (only plain lines join lists).
  function renderBlock(block) {
    if (block.kind === 'code') return { list: null, html: renderCode(block) };
    if (block.kind === 'math') return { list: null, html: renderMath(block) };
    if (block.kind === 'table') return { list: null, html: renderTable(block) };
    return renderLine(withoutLineEnd(block.source));
  }

  function normalise(text) {
    return String(text).replace(/\r\n?/g, '\n');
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

  window.KavelApp.lineMarkdown = window.renderMarkdown;
  window.renderMarkdown = renderRichMarkdown;
  window.KavelApp.richMarkdown = {
    parseBlocks: parseBlocks,
    renderBlock: renderBlock,
    normalise: normalise,
    codeBody: codeBody,
    isPlainLine: function (rawLine) {
      return !/[`$\\[~<>&*"'|]|https?:\/\/|www\./i.test(rawLine);
    },
  };
})();
