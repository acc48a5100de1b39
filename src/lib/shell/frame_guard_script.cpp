/*
 * Supplies JavaScript that blanks a framed page unless every frame above it has the page's own
 * origin. A top-level page returns at once, and a missing or empty ancestor list counts as foreign
 * framing.
 */
#include "frame_guard_script.hpp"

namespace quorvex::shell {

std::string frame_guard_script() {
  // location.ancestorOrigins lists every frame above this one, outermost last.
  return R"((function () {
  'use strict';
  if (window.top === window) return;
  var ancestors = location.ancestorOrigins;
  var own = location.origin;
  var framedByOwnOrigin = !!ancestors && ancestors.length > 0;
  for (var i = 0; framedByOwnOrigin && i < ancestors.length; i++) {
    framedByOwnOrigin = ancestors[i] === own;
  }
  if (framedByOwnOrigin) return;
  // Stop parsing (none of the page's scripts runs), then leave an empty document.
  window.stop();
  location.replace('about:blank');
})();
)";
}

}  // namespace quorvex::shell
