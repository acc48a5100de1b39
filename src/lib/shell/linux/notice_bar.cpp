/*
 * Lays a hidden info bar over a widget and shows it with a text for a limited time.
 * wrap_with_notice_bar builds the overlay once, and show_notice later finds the bar by climbing
 * from a widget to that overlay. Nothing is kept in globals: the bar, its label and its running
 * timer hang on the widgets as object data.
 */
#include "notice_bar.hpp"

namespace quorvex::shell::linux_backend {
namespace {

// Long enough to read a folder path, short enough not to linger.
constexpr guint kNoticeSeconds = 10;

constexpr const char* kBarKey = "quorvex-notice-bar";
constexpr const char* kLabelKey = "quorvex-notice-label";
constexpr const char* kTimerKey = "quorvex-notice-timer";

// A missing key reads as 0, which is never a valid source id, so this may be called with no timer
// running. Clearing the key keeps an id from being removed twice.
void stop_timer(GtkWidget* bar) {
  const guint timer = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(bar), kTimerKey));
  if (timer != 0) {
    g_source_remove(timer);
    g_object_set_data(G_OBJECT(bar), kTimerKey, nullptr);
  }
}

void hide_bar(GtkWidget* bar) {
  stop_timer(bar);
  gtk_widget_hide(bar);
}

// Does not go through hide_bar: that would remove the source that is just running, which the
// return value already ends.
gboolean on_timeout(gpointer bar) {
  g_object_set_data(G_OBJECT(bar), kTimerKey, nullptr);  // the source ends with this call
  gtk_widget_hide(GTK_WIDGET(bar));
  return G_SOURCE_REMOVE;
}

void on_response(GtkInfoBar* bar, gint /*response*/, gpointer /*data*/) {
  hide_bar(GTK_WIDGET(bar));
}

}  // namespace

GtkWidget* wrap_with_notice_bar(GtkWidget* view) {
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), view);

  GtkWidget* bar = gtk_info_bar_new();
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar), TRUE);
  gtk_widget_set_halign(bar, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(bar, GTK_ALIGN_END);
  gtk_widget_set_margin_bottom(bar, 24);
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_selectable(GTK_LABEL(label), TRUE);  // the path can be copied
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 90);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
  // Shown by itself because show_all will skip the bar and everything in it.
  gtk_widget_show(label);
  gtk_widget_set_no_show_all(bar, TRUE);  // hidden until there is something to say
  g_signal_connect(bar, "response", G_CALLBACK(on_response), nullptr);
  // A timer left running would call on_timeout with a destroyed bar.
  g_signal_connect(bar, "destroy", G_CALLBACK(stop_timer), nullptr);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), bar);

  g_object_set_data(G_OBJECT(bar), kLabelKey, label);
  g_object_set_data(G_OBJECT(overlay), kBarKey, bar);
  return overlay;
}

void show_notice(GtkWidget* widget, const std::string& text, GtkMessageType type) {
  for (GtkWidget* at = widget; at != nullptr; at = gtk_widget_get_parent(at)) {
    auto* bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(at), kBarKey));
    if (bar == nullptr) {
      continue;
    }
    auto* label = static_cast<GtkLabel*>(g_object_get_data(G_OBJECT(bar), kLabelKey));
    gtk_label_set_text(label, text.c_str());
    gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), type);
    // Each notice gets its full time: one shown 8 seconds after another hides 10 seconds later,
    // not after 2.
    stop_timer(bar);
    g_object_set_data(G_OBJECT(bar), kTimerKey,
                      GUINT_TO_POINTER(g_timeout_add_seconds(kNoticeSeconds, on_timeout, bar)));
    gtk_widget_show(bar);
    return;
  }
}

}  // namespace quorvex::shell::linux_backend
