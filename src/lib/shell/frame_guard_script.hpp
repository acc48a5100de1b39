// The script injected at document start into every frame of the page origin:
// a page of the page origin framed by any other origin stops loading before
// its own scripts run. WebKit does not apply frame-ancestors and
// X-Frame-Options to the answers of a custom scheme, so the shell does.
#pragma once

#include <string>

namespace quorvex::shell {

std::string frame_guard_script();

}  // namespace quorvex::shell
