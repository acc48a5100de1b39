#include "main_window.hpp"

#include <array>
#include <string_view>
#include <vector>

#include "../window_icon.hpp"
#include "gobject_ptr.hpp"
#include "notice_bar.hpp"

namespace quorvex::shell::linux_backend {
namespace {

struct EditingAction {
  std::string_view action;
  const char* command;
};

// The Edit menu's items, each run as the web view's editing command.
constexpr std::array kEditingActions{
    EditingAction{"undo", WEBKIT_EDITING_COMMAND_UNDO},
    EditingAction{"redo", WEBKIT_EDITING_COMMAND_REDO},
    EditingAction{"cut", WEBKIT_EDITING_COMMAND_CUT},
    EditingAction{"copy", WEBKIT_EDITING_COMMAND_COPY},
    EditingAction{"paste", WEBKIT_EDITING_COMMAND_PASTE},
    EditingAction{"select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL},
};

constexpr const char* kWebViewKey = "quorvex-web-view";

void run_editing_command(GSimpleAction* action, GVariant* /*parameter*/, gpointer window) {
  auto* view = WEBKIT_WEB_VIEW(g_object_get_data(G_OBJECT(window), kWebViewKey));
  const std::string_view name = g_action_get_name(G_ACTION(action));
  for (const EditingAction& editing : kEditingActions) {
    if (name == editing.action) {
      webkit_web_view_execute_editing_command(view, editing.command);
    }
  }
}

void close_window(GSimpleAction* /*action*/, GVariant* /*parameter*/, gpointer window) {
  gtk_window_close(GTK_WINDOW(window));
}

void minimize(GSimpleAction* /*action*/, GVariant* /*parameter*/, gpointer window) {
  gtk_window_iconify(GTK_WINDOW(window));
}

void toggle_maximized(GSimpleAction* /*action*/, GVariant* /*parameter*/, gpointer window) {
  if (gtk_window_is_maximized(GTK_WINDOW(window)) != FALSE) {
    gtk_window_unmaximize(GTK_WINDOW(window));
  } else {
    gtk_window_maximize(GTK_WINDOW(window));
  }
}

void toggle_fullscreen(GSimpleAction* /*action*/, GVariant* /*parameter*/, gpointer window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  const bool fullscreen =
      surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  if (fullscreen) {
    gtk_window_unfullscreen(GTK_WINDOW(window));
  } else {
    gtk_window_fullscreen(GTK_WINDOW(window));
  }
}

// WebKit asks to close the view (a WebDriver ending its session, a script's
// window.close() where WebKit allows it): the view is the whole window.
void on_view_close(WebKitWebView* /*view*/, gpointer window) {
  gtk_window_close(GTK_WINDOW(window));
}

void add_window_actions(GtkWindow* window) {
  std::vector<GActionEntry> entries{
      {"close", close_window, nullptr, nullptr, nullptr, {}},
      {"minimize", minimize, nullptr, nullptr, nullptr, {}},
      {"zoom", toggle_maximized, nullptr, nullptr, nullptr, {}},
      {"fullscreen", toggle_fullscreen, nullptr, nullptr, nullptr, {}},
  };
  for (const EditingAction& editing : kEditingActions) {
    entries.push_back({editing.action.data(), run_editing_command, nullptr, nullptr, nullptr, {}});
  }
  g_action_map_add_action_entries(G_ACTION_MAP(window), entries.data(),
                                  static_cast<gint>(entries.size()), window);
}

void set_window_icon(GtkWindow* window) {
  const auto pixels = window_icon_rgba();
  // The pixels are static, so the pixbuf borrows them.
  auto icon =
      adopt(gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, kWindowIconSize,
                                     kWindowIconSize, kWindowIconSize * 4, nullptr, nullptr));
  gtk_window_set_icon(window, icon.get());
}

// The record's sizes are the web view's; the menu bar sits on top of them.
void apply_sizes(GtkWindow* window, const WindowRecord& record, GtkWidget* menu_bar,
                 GtkWidget* view) {
  int menu_height = 0;
  gtk_widget_get_preferred_height(menu_bar, nullptr, &menu_height);
  gtk_widget_set_size_request(view, record.min_inner_size.width, record.min_inner_size.height);
  gtk_window_set_default_size(window, record.inner_size.width,
                              record.inner_size.height + menu_height);
  gtk_window_set_resizable(window, record.resizable ? TRUE : FALSE);
}

}  // namespace

GtkWindow* open_main_window(GtkApplication* app, const WindowRecord& record, WebKitWebView* view,
                            GMenuModel* menu) {
  auto* window = GTK_WINDOW(gtk_application_window_new(app));
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), FALSE);
  gtk_window_set_title(window, record.title.c_str());
  gtk_window_set_decorated(window, record.decorated ? TRUE : FALSE);
  gtk_widget_set_name(GTK_WIDGET(window), record.label.c_str());
  set_window_icon(window);

  // A menu bar of our own (instead of the application window's) so its height
  // is known when the window's first size is chosen.
  GtkWidget* menu_bar = gtk_menu_bar_new_from_model(menu);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(column), menu_bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), wrap_with_notice_bar(GTK_WIDGET(view)), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), column);
  g_object_set_data(G_OBJECT(window), kWebViewKey, view);
  add_window_actions(window);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), window);
  gtk_widget_show_all(column);  // hidden widgets measure as zero
  apply_sizes(window, record, menu_bar, GTK_WIDGET(view));

  webkit_web_view_load_uri(view, record.start_url.c_str());
  gtk_widget_show(GTK_WIDGET(window));
  gtk_widget_grab_focus(GTK_WIDGET(view));
  return window;
}

}  // namespace quorvex::shell::linux_backend
