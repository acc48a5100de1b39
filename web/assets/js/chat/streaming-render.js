/*
 * Rendering a streamed answer piece by piece without rebuilding it: lines that
 * are complete never change, so they are added once; only the last line (the
 * one still growing) is rebuilt on every piece. After every update the element
 * holds exactly what renderMarkdown would give for the whole text so far.
 *
 *   const view = KavelApp.streamingRender.into(element);
 *   view.update(fullTextSoFar);   // any number of times, the text only growing
 *
 * A text that is not a continuation of the last one is rendered whole again.
 * Load after markdown.js.
 */
(function () {
  'use strict';

  const lines = window.KavelApp.markdownLines;
  const PLAIN_ELEMENT = /^<(p|h1|h2|h3|li)>([^<]*)<\/\1>$/;
  const ENTITIES = { '&amp;': '&', '&lt;': '<', '&gt;': '>', '&quot;': '"', '&#039;': "'" };

  function unescapeHtml(text) {
    return text.indexOf('&') === -1 ? text : text.replace(/&(?:amp|lt|gt|quot|#039);/g, function (entity) {
      return ENTITIES[entity];
    });
  }

  // A line ends at "\n", "\r\n" or a lone "\r"; a "\r" at the very end may
  // still become "\r\n", so that line stays open.
  function nextLineEnd(text, from) {
    for (let i = from; i < text.length; i += 1) {
      const c = text.charCodeAt(i);
      if (c === 10) return { at: i, length: 1 };
      if (c === 13) {
        if (i + 1 >= text.length) return null;
        return { at: i, length: text.charCodeAt(i + 1) === 10 ? 2 : 1 };
      }
    }
    return null;
  }

  function into(element) {
    let started = false;
    let seen = '';
    let tailStart = 0; // where the open line begins
    let scanFrom = 0; // where to look for the next line end
    let openKind = null; // the list the complete lines leave open
    let openList = null;
    let tailNodes = [];
    let tailRendered = null;
    let tailList;

    // What the element showed before the first piece (waiting dots) stays until then.
    function reset() {
      seen = '';
      tailStart = 0;
      scanFrom = 0;
      openKind = null;
      openList = null;
      tailNodes = [];
      tailRendered = null;
      tailList = undefined;
    }

    // Appends one line's markup after what is there; returns the nodes that
    // would have to go to take it back out.
    function append(rendered, state) {
      const made = [];
      if (rendered.list !== state.kind) {
        state.kind = rendered.list;
        state.list = null;
        if (rendered.list) {
          state.list = document.createElement(rendered.list);
          element.appendChild(state.list);
          made.push(state.list);
        }
      }
      const parent = state.list || element;
      const before = parent.lastChild;
      parent.insertAdjacentHTML('beforeend', rendered.html);
      if (made.length > 0) return made;
      for (let node = before ? before.nextSibling : parent.firstChild; node; node = node.nextSibling) made.push(node);
      return made;
    }

    function removeTail() {
      tailNodes.forEach(function (node) {
        if (node.parentNode) node.parentNode.removeChild(node);
      });
      tailNodes = [];
    }

    function commitLine(rawLine) {
      const state = { kind: openKind, list: openList };
      append(lines.renderRawLine(rawLine), state);
      openKind = state.kind;
      openList = state.list;
    }

    // The element that holds the open line's text, when that line is plain
    // text (no bold) in the same kind of element as before: it is retyped
    // instead of rebuilt, which spares the HTML parser on most pieces.
    function retypeTail(rendered) {
      if (rendered.length !== 1 || tailNodes.length !== 1 || tailRendered === null) return false;
      const plain = PLAIN_ELEMENT.exec(rendered[0].html);
      if (!plain || rendered[0].list !== tailList) return false;
      let target = tailNodes[0];
      if (target.nodeType !== 1) return false;
      if (target.tagName === 'UL' || target.tagName === 'OL') target = target.lastChild;
      if (!target || target.tagName !== plain[1].toUpperCase() || target.childElementCount !== 0) return false;
      target.textContent = unescapeHtml(plain[2]);
      return true;
    }

    // The open line (and, after a trailing "\r", the empty line after it).
    function renderTail(rawTail) {
      const parts = rawTail.indexOf('\r') === -1 ? [rawTail] : rawTail.replace(/\r\n?/g, '\n').split('\n');
      const rendered = parts.map(lines.renderRawLine);
      const key = rendered.length === 1 ? rendered[0].list + ':' + rendered[0].html
        : rendered.map(function (line) { return line.list + ':' + line.html; }).join('\n');
      if (key === tailRendered) return; // the piece changed nothing that shows
      if (retypeTail(rendered)) {
        tailRendered = key;
        return;
      }
      tailList = rendered.length === 1 ? rendered[0].list : undefined;
      removeTail();
      const state = { kind: openKind, list: openList };
      rendered.forEach(function (line) {
        tailNodes = tailNodes.concat(append(line, state));
      });
      tailRendered = key;
    }

    function update(text) {
      const full = String(text || '');
      if (!started || !full.startsWith(seen)) {
        reset();
        element.textContent = '';
        started = true;
      }
      if (full === '') return;
      seen = full;
      let end = nextLineEnd(full, scanFrom);
      if (end) {
        removeTail();
        tailRendered = null;
      }
      while (end) {
        commitLine(full.slice(tailStart, end.at));
        tailStart = end.at + end.length;
        end = nextLineEnd(full, tailStart);
      }
      // A "\r" at the end is looked at again once the next piece arrives.
      scanFrom = Math.max(tailStart, full.length - 1);
      renderTail(full.slice(tailStart));
    }

    reset();
    return { update: update };
  }

  window.KavelApp.streamingRender = { into: into };
})();
