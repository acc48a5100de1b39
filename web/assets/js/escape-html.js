/*
 * escapeHtml(text): the page set's one way to put text into markup. The five
 * characters that can end a text or an attribute value (& < > " ') become
 * entities, so the result is safe between tags and inside a quoted attribute
 * alike. undefined and null give "" (a missing value shows as nothing, never
 * as "null"); anything else is turned into a string first.
 *
 * No dependencies; load it before the scripts that build markup from text.
 */
(function () {
  'use strict';

  const ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#039;' };

  function escapeHtml(text) {
    if (text === undefined || text === null) return '';
    return String(text).replace(/[&<>"']/g, function (c) {
      return ENTITIES[c];
    });
  }

  window.escapeHtml = escapeHtml;
})();
