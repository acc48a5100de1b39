// The shell's one window, built from its window record: a menu bar above the
// web view, the window icon, the sizes and the "win." actions the menu uses.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "../window_record.hpp"

namespace quorvex::shell::linux_backend {

// Creates and shows the window for `record` around `view` (floating; the window
// takes it) and `menu`, and starts loading the record's start URL. The window
// belongs to `app`; it is destroyed when closed.
GtkWindow* open_main_window(GtkApplication* app, const WindowRecord& record, WebKitWebView* view,
                            GMenuModel* menu);

}  // namespace quorvex::shell::linux_backend
