// Links that ask for a new window (an answer's link with target="_blank")
// open in the user's default browser or mail program, never in a second
// window of the app; other new-window requests are left to WebKit, which
// opens nothing without a window to put them in.
#pragma once

#include <webkit2/webkit2.h>

namespace quorvex::shell::linux_backend {

void open_new_window_links_outside(WebKitWebView* view);

}  // namespace quorvex::shell::linux_backend
