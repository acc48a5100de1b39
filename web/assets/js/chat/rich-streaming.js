/*
 * Streaming a rich answer piece by piece: blocks that are settled (a finished
 * line, a closed code block, a table followed by another line) are added once;
 * only the blocks still open are rebuilt, and a growing plain line or code
 * block is retyped in place instead of rebuilt. After every update the element
 * holds exactly what renderMarkdown gives for the whole text so far.
 *
 *   const view = KavelApp.streamingRender.into(element);
 *   view.update(fullTextSoFar);
 *
 * What the element showed before the first piece (waiting dots) stays until
 * then; a text that does not continue the last one is rendered whole again.
 * Load after rich-markdown.js.
 */
(function () {
  'use strict';

  const rich = window.KavelApp.richMarkdown;
  if (!rich) return;

  function into(element) {
    let started = false;
    let seen = '';
    let committedEnd = 0; // where the settled blocks end in the text
    let openKind = null; // the list the settled blocks leave open
    let openList = null;
    let tailNodes = [];
    let tailKey = null;
    let tailShape = null; // what the open block is, for retyping in place

    function reset() {
      seen = '';
      committedEnd = 0;
      openKind = null;
      openList = null;
      tailNodes = [];
      tailKey = null;
      tailShape = null;
    }

    // Appends one block's markup; returns the nodes that would take it back out.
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
      tailKey = null;
      tailShape = null;
    }

    // The one element whose text a retype changes, or null.
    function lastElement() {
      if (tailNodes.length !== 1 || tailNodes[0].nodeType !== 1) return null;
      const node = /** @type {Element} */ (tailNodes[0]);
      return node.tagName === 'UL' || node.tagName === 'OL' ? node.lastElementChild : node;
    }

    // What an open block looks like when only its text grows: a plain line in
    // the same element, or a code block in the same language.
    function shapeOf(block, rendered) {
      if (block.kind === 'code' && !block.closed) return 'code:' + (block.lang || '');
      if (block.kind !== 'line') return null;
      const raw = block.source.replace(/\n$/, '');
      if (!rich.isPlainLine(raw) || raw.trim() === '') return null;
      const tag = /^<(p|h1|h2|h3|li)>/.exec(rendered.html);
      return tag ? 'line:' + tag[1] + ':' + rendered.list : null;
    }

    function retype(block, rendered, shape) {
      if (shape === null || shape !== tailShape) return false;
      const target = lastElement();
      if (!target) return false;
      if (block.kind === 'code') {
        const code = target.querySelector('code');
        if (!code) return false;
        code.textContent = rich.codeBody(block);
        return true;
      }
      if (target.childElementCount !== 0) return false;
      const holder = document.createElement('template');
      holder.innerHTML = rendered.html;
      target.textContent = holder.content.textContent;
      return true;
    }

    function renderTail(blocks) {
      const key = blocks.map(function (block) { return block.kind + ':' + block.source; }).join('\u0000');
      if (key === tailKey) return;
      const rendered = blocks.map(rich.renderBlock);
      if (blocks.length === 1) {
        const shape = shapeOf(blocks[0], rendered[0]);
        if (retype(blocks[0], rendered[0], shape)) {
          tailKey = key;
          return;
        }
        removeTail();
        tailShape = shape;
      } else {
        removeTail();
      }
      const state = { kind: openKind, list: openList };
      rendered.forEach(function (one) {
        tailNodes = tailNodes.concat(append(one, state));
      });
      tailKey = key;
    }

    function update(text) {
      const full = rich.normalise(text || '');
      if (!started || !full.startsWith(seen)) {
        reset();
        element.textContent = '';
        started = true;
      }
      if (full === '') return;
      seen = full;
      const blocks = rich.parseBlocks(full, committedEnd);
      let open = 0;
      while (open < blocks.length && blocks[open].settled) open += 1;
      if (open > 0) {
        removeTail();
        const state = { kind: openKind, list: openList };
        for (let i = 0; i < open; i += 1) append(rich.renderBlock(blocks[i]), state);
        openKind = state.kind;
        openList = state.list;
        committedEnd = blocks[open - 1].end;
      }
      renderTail(blocks.slice(open));
    }

    reset();
    return { update: update };
  }

  window.KavelApp.streamingRender = { into: into };
})();
