// The pages' alert, confirm and prompt as the application's own dialogs: a
// dialog over the window titled with the product's name (WebKit's own would
// carry the page's address), the page's text, and GTK's buttons, which speak
// the system language.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace quorvex::shell::linux_backend {

// Answers `view`'s script dialogs from now on. A view driven by WebDriver keeps
// WebKit's own dialogs, which the driver's alert commands accept and dismiss.
void use_application_script_dialogs(WebKitWebView* view, std::string_view title);

}  // namespace quorvex::shell::linux_backend
