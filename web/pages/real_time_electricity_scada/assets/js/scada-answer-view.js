/*
 * The wall's streamed AI answer on the page, rendered block by block: a block
 * of Markdown that is complete never changes, so it is rendered once and kept;
 * only the open block at the end is rendered again, and at most once a frame.
 * Streaming a long answer therefore costs about what rendering it once does,
 * and the page keeps answering input meanwhile.
 *
 *   const view = SCADAAnswerView.into(element, render);  // render(text) -> DocumentFragment
 *   view.update(fullTextSoFar);   // any number of times
 *   view.flush();                 // draws what is pending now
 *   view.cancel();                // drops what is pending
 *
 * A block ends at a blank line outside a code fence once the next line has
 * come and does not continue a list (the wall's style sheet numbers each list
 * from 1, so a list must stay one block). A text that does not continue the
 * last one is rendered whole again.
 */
(function () {
  'use strict';

  const FENCE = /^\s{0,3}(```|~~~)/;
  const CONTINUES_BLOCK = /^(\s|\d+[.)]\s|[-*+]\s|\|)/;

  // Where the complete blocks of `text` end, scanning from `from` (a block end).
  function completeBlocksEnd(text, from) {
    let end = from;
    let fenced = false;
    let blankSeen = false;
    let lineStart = from;
    for (;;) {
      const lineEnd = text.indexOf('\n', lineStart);
      if (lineEnd === -1) return end; // the last line is still open
      const line = text.slice(lineStart, lineEnd);
      if (!fenced && blankSeen && line.trim() !== '') {
        if (!CONTINUES_BLOCK.test(line)) end = lineStart;
        blankSeen = false;
      }
      if (FENCE.test(line)) fenced = !fenced;
      else if (!fenced && line.trim() === '') blankSeen = true;
      lineStart = lineEnd + 1;
    }
  }

  const nextFrame = typeof window.requestAnimationFrame === 'function'
    ? window.requestAnimationFrame.bind(window)
    : function (draw) { return setTimeout(draw, 16); };

  function into(element, render) {
    let pending = null;
    let frameAsked = false;
    let started = false;
    let shown = '';      // the text the element holds
    let kept = 0;        // how much of it is complete blocks, rendered for good
    let tailNodes = [];  // the nodes of the open block

    function replaceTail(nodes) {
      tailNodes.forEach(function (node) { node.remove(); });
      tailNodes = nodes;
    }

    function draw() {
      frameAsked = false;
      if (pending === null) return;
      const text = pending;
      pending = null;
      if (!started || !text.startsWith(shown.slice(0, kept))) {
        element.replaceChildren();
        started = true;
        kept = 0;
        tailNodes = [];
      }
      const end = completeBlocksEnd(text, kept);
      if (end > kept) {
        replaceTail([]);
        element.appendChild(render(text.slice(kept, end)));
        kept = end;
      }
      const tail = render(text.slice(kept));
      const nodes = Array.from(tail.childNodes);
      replaceTail([]);
      element.appendChild(tail);
      tailNodes = nodes;
      shown = text;
      element.scrollTop = element.scrollHeight;
    }

    return {
      update: function (text) {
        pending = String(text);
        if (frameAsked) return;
        frameAsked = true;
        nextFrame(draw);
      },
      flush: draw,
      // Whatever is pending is dropped (the call ended in an error, or another began).
      cancel: function () { pending = null; },
    };
  }

  window.SCADAAnswerView = { into: into, completeBlocksEnd: completeBlocksEnd };
})();
