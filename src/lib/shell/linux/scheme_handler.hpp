// Serves the page scheme from memory: every request of the scheme is answered
// by the shell's handler, synchronously, on the thread WebKit delivers it on.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "../platform.hpp"

namespace quorvex::shell::linux_backend {

// Registers `scheme` on `context` as a secure, CORS-enabled scheme answered by `handler`.
void register_page_scheme(WebKitWebContext* context, std::string_view scheme,
                          SchemeHandler handler);

}  // namespace quorvex::shell::linux_backend
