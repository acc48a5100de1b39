/*
 * KavelMarkdown: the one way the pages turn a model's Markdown answer into
 * markup, through the vendored marked and DOMPurify. The chat, the diagnosis
 * report and the SCADA wall all render through it, so the rules hold alike:
 *
 * - Markup the model writes is shown as text; nothing it writes becomes an
 *   element marked does not make itself.
 * - Links keep only http, https and mailto addresses and open outside the app
 *   (target="_blank", rel="noopener noreferrer"); any other link is left
 *   without an address, its text only.
 *   Images are never fetched: the address is offered as a link.
 * - The result carries no class, id, style or name, no frame, media, form,
 *   control, style sheet, SVG or MathML.
 * - Formulas ($…$, on request) go through KaTeX with trust off (\href and \url
 *   stay inert); KaTeX's markup is sanitised on its own and keeps its classes
 *   and styles, which nothing in the answer can reach.
 *
 *   KavelMarkdown.toHtml(text, options)      a whole answer -> HTML
 *   KavelMarkdown.inlineHtml(text, options)  one line's inline Markdown -> HTML
 *   KavelMarkdown.toFragment(text, options)  a whole answer -> DocumentFragment
 *   KavelMarkdown.formulaHtml(tex, display)  one formula -> HTML
 *   options: { formulas: true }   $…$ is a formula (the chat)
 *            { boldOnly: true }   **…** only; single * and _ stay as written (the chat)
 *            { breaks: true }     a line end inside a paragraph is a line break
 *
 * Without marked or DOMPurify an answer is shown as escaped text with its line
 * breaks. Load after escape-html.js; marked, DOMPurify and KaTeX are looked up
 * when first needed.
 */
(function () {
  'use strict';

  const escapeHtml = window.escapeHtml;
  const SAFE_LINK = /^(https?:|mailto:)/i;
  // A formula longer than this is shown as written (KaTeX's work grows with it).
  const MAX_FORMULA_LENGTH = 4000;

  const ANSWER_RULES = {
    FORBID_TAGS: ['img', 'picture', 'source', 'video', 'audio', 'track', 'iframe', 'frame', 'object', 'embed',
      'form', 'input', 'button', 'select', 'textarea', 'style', 'link', 'svg', 'math'],
    FORBID_ATTR: ['style', 'srcset', 'class', 'id', 'name'],
    ADD_ATTR: ['target'],
  };
  // KaTeX's own markup: its classes, styles, SVG and MathML stay.
  const FORMULA_RULES = { FORBID_TAGS: ['style', 'form', 'input', 'button', 'textarea', 'select', 'a'] };

  function safeHref(href) {
    const value = String(href || '').trim();
    return SAFE_LINK.test(value) ? value : null;
  }

  function escapedWithBreaks(text) {
    return escapeHtml(text).replace(/\r\n?/g, '\n').replace(/\n/g, '<br>');
  }

  function formulaSource(tex, display) {
    return '<code class="chat-formula-source">' + escapeHtml(display ? '$$' + tex + '$$' : '$' + tex + '$') + '</code>';
  }

  // A purifier of our own, so its hook changes no other DOMPurify user on the
  // page; made on first use, so the libraries may load after this script.
  let purify = null;
  function purifier() {
    if (purify) return purify;
    const make = window.DOMPurify;
    if (!window.marked || typeof window.marked.Marked !== 'function' || typeof make !== 'function') return null;
    purify = make(window);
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
    return purify;
  }

  function formulaHtml(tex, display) {
    const katex = window.katex;
    if (!purifier() || !katex || tex.length > MAX_FORMULA_LENGTH) return formulaSource(tex, display);
    const html = katex.renderToString(tex, {
      displayMode: display,
      throwOnError: false,
      trust: false,
      strict: 'ignore',
      maxSize: 20,
      maxExpand: 200,
    });
    return purify.sanitize(html, FORMULA_RULES);
  }

  // Formulas are rendered aside while marked runs and stand in the text as a
  // mark that carries this page's own random key, so an answer cannot forge one;
  // they are put in after the rest has been sanitised.
  const FORMULA_KEY = Array.from(crypto.getRandomValues(new Uint32Array(2)), function (n) {
    return n.toString(36);
  }).join('');
  const FORMULA_MARK = new RegExp('\u2063' + FORMULA_KEY + ':(\\d+)\u2063', 'g');
  let formulasOfThisRender = null;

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
      formulasOfThisRender.push(formulaHtml(token.text, false));
      return '\u2063' + FORMULA_KEY + ':' + (formulasOfThisRender.length - 1) + '\u2063';
    },
  };

  // Bold only: no italics from single * or _ (the chat's answers have always read so).
  const BOLD_ONLY = {
    emStrong: function (src) {
      const match = /^\*\*([^*]+)\*\*/.exec(src);
      if (!match) return undefined;
      return { type: 'strong', raw: match[0], text: match[1], tokens: this.lexer.inlineTokens(match[1]) };
    },
  };

  function parser(options) {
    return new window.marked.Marked({
      gfm: true,
      breaks: !!options.breaks,
      extensions: options.formulas ? [inlineMath] : [],
      tokenizer: options.boldOnly ? BOLD_ONLY : {},
      renderer: {
        html: function (token) {
          return escapeHtml(token.text);
        },
        link: function (token) {
          const inner = this.parser.parseInline(token.tokens);
          const href = safeHref(token.href);
          if (!href) return inner;
          return '<a href="' + escapeHtml(href) + '" target="_blank" rel="noopener noreferrer">' + inner + '</a>';
        },
        image: function (token) {
          const href = safeHref(token.href);
          const label = escapeHtml(token.text || token.href || '');
          if (!href) return label;
          return '<a href="' + escapeHtml(href) + '" target="_blank" rel="noopener noreferrer">' + label + '</a>';
        },
      },
    });
  }

  const parsers = {};
  function parserFor(options) {
    const key = ['formulas', 'breaks', 'boldOnly'].map(function (name) {
      return options[name] ? name : '';
    }).join('/');
    if (!parsers[key]) parsers[key] = parser(options);
    return parsers[key];
  }

  function render(text, options, inline) {
    const chosen = options || {};
    const purify = purifier();
    if (!purify) return escapedWithBreaks(text);
    // White space at the very end shows nothing, and marked would keep it in the last paragraph.
    const source = String(text).replace(/\r\n?/g, '\n').trimEnd();
    const markdown = parserFor(chosen);
    formulasOfThisRender = [];
    try {
      const html = inline ? markdown.parseInline(source) : markdown.parse(source);
      const formulas = formulasOfThisRender;
      return purify.sanitize(html, ANSWER_RULES).replace(FORMULA_MARK, function (mark, index) {
        return formulas[Number(index)];
      });
    } finally {
      formulasOfThisRender = null;
    }
  }

  function toHtml(text, options) {
    return text ? render(text, options, false) : '';
  }

  function inlineHtml(text, options) {
    return text ? render(text, options, true) : '';
  }

  function toFragment(text, options) {
    const template = document.createElement('template');
    template.innerHTML = toHtml(text, options);
    return template.content;
  }

  window.KavelMarkdown = {
    toHtml: toHtml,
    inlineHtml: inlineHtml,
    toFragment: toFragment,
    formulaHtml: formulaHtml,
  };
})();
