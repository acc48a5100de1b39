/*
 * Characters in a model's answer that change how the text around them reads
 * without showing themselves: the direction overrides and isolates (U+202A–
 * U+202E, U+2066–U+2069), which reorder what follows ("cv‮fdp.exe"), and the
 * invisible spaces (U+200B, U+2060, U+FEFF), which hide inside words. They are
 * shown as a visible code, "⟨U+202E⟩", instead. The joiners U+200C and U+200D
 * stay: scripts and emoji need them.
 *
 *   KavelText.showHiddenControls(text)
 */
(function () {
  'use strict';

  const HIDDEN = /[\u200B\u202A-\u202E\u2060\u2066-\u2069\uFEFF]/g;

  function showHiddenControls(text) {
    return String(text).replace(HIDDEN, function (character) {
      return '⟨U+' + character.charCodeAt(0).toString(16).toUpperCase().padStart(4, '0') + '⟩';
    });
  }

  window.KavelText = Object.assign(window.KavelText || {}, { showHiddenControls: showHiddenControls });
})();
