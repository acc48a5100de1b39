// The window's navigation policy on WebKit's decide-policy signal: the
// window's own origins load in it, outside web and mail addresses (links,
// window.open, redirects) go to the user's browser through xdg-open, which
// asks the desktop portal where there is one; everything else is refused.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace quorvex::shell::linux_backend {

// `window_origins` must outlive the view.
void apply_navigation_policy(WebKitWebView* view, const std::vector<std::string>& window_origins);

// Hands `uri` to the desktop's default handler; false when that cannot start.
bool open_in_user_browser(const std::string& uri);

}  // namespace quorvex::shell::linux_backend
