// The window's Account menu: the launcher's account entry (who is logged in),
// the user centre, the membership page and log-out. Each item loads one of the
// pages beside the start page; log-out is the launcher's own (its "#logout"),
// which revokes the session and clears it and the stored conversation.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "gobject_ptr.hpp"

namespace quorvex::shell::linux_backend {

GObjectPtr<GMenu> account_menu();

// Adds the "win.account-…" actions to `window`; they load pages in `view`
// relative to `start_url` (the launcher's address).
void install_account_actions(GtkWindow* window, WebKitWebView* view, const std::string& start_url);

}  // namespace quorvex::shell::linux_backend
