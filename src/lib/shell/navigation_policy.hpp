// Where a navigation of the window goes. The window shows only its own
// origins (the page origin, and the production origin the pages lead to);
// web addresses elsewhere open in the user's browser, anything else is refused.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvex::shell {

enum class NavigationRoute {
  this_window,   // one of the window's origins, a blob: address of one, or about:
  user_browser,  // an outside web or mail address: handed to the desktop's browser
  refused,       // anything else (file:, data:, other schemes, unreadable addresses)
};

// "scheme://host[:port]" of `url`, lower-cased, default ports dropped; empty
// when `url` has no such origin or carries user information.
std::string origin_of(std::string_view url);

NavigationRoute route_navigation(std::string_view url,
                                 const std::vector<std::string>& window_origins);

}  // namespace quorvex::shell
