// Which links a page may open outside the app: a link that asks for a new
// window (target="_blank", window.open) goes to the user's own browser or mail
// program when it is a web or mail address; anything else (javascript:, data:,
// file:, the page origin itself) is not handed to another program.
#pragma once

#include <string_view>

namespace quorvex::shell {

// True for http:, https: and mailto: addresses (the scheme in any case).
bool opens_outside(std::string_view uri);

}  // namespace quorvex::shell
