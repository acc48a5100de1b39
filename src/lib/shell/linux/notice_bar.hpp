// A short message over the bottom of the web view (a download that finished or
// failed): it never blocks the page, closes with its button and goes by itself
// after a few seconds.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace quorvex::shell::linux_backend {

// Puts `view` into an overlay that can show notices over it; returns the
// overlay, to be packed where the view would have gone.
GtkWidget* wrap_with_notice_bar(GtkWidget* view);

// Shows `text` in the notice bar of the window that holds `widget` (a no-op
// for a widget outside such a window).
void show_notice(GtkWidget* widget, const std::string& text, GtkMessageType type);

}  // namespace quorvex::shell::linux_backend
