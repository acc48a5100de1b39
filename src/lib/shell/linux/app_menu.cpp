#include "app_menu.hpp"

#include <string>

namespace quorvex::shell::linux_backend {
namespace {

struct Shortcut {
  const char* action;
  const char* accelerator;
};

constexpr Shortcut kShortcuts[] = {
    {"app.quit", "<Primary>q"},      {"win.close", "<Primary>w"},
    {"win.undo", "<Primary>z"},      {"win.redo", "<Primary><Shift>z"},
    {"win.cut", "<Primary>x"},       {"win.copy", "<Primary>c"},
    {"win.paste", "<Primary>v"},     {"win.select-all", "<Primary>a"},
    {"win.fullscreen", "F11"},       {"win.minimize", "<Primary>m"},
};

void add_item(GMenu* menu, const std::string& label, const char* action) {
  g_menu_append(menu, label.c_str(), action);
}

// Appends `items` as one separated group of `menu`.
void add_section(GMenu* menu, GObjectPtr<GMenu> items) {
  g_menu_append_section(menu, nullptr, G_MENU_MODEL(items.get()));
}

void add_submenu(GMenu* bar, const std::string& label, GObjectPtr<GMenu> submenu) {
  g_menu_append_submenu(bar, label.c_str(), G_MENU_MODEL(submenu.get()));
}

void show_about(GSimpleAction*, GVariant*, gpointer user_data) {
  const auto& identity = *static_cast<const AppIdentity*>(user_data);
  GtkApplication* app = GTK_APPLICATION(g_application_get_default());
  GtkWindow* parent = app ? gtk_application_get_active_window(app) : nullptr;
  const std::string name(identity.product_name);
  const std::string version(identity.version);
  const std::string description(identity.description);
  gtk_show_about_dialog(parent, "program-name", name.c_str(), "version", version.c_str(),
                        "comments", description.c_str(), "logo",
                        parent ? gtk_window_get_icon(parent) : nullptr, nullptr);
}

void quit(GSimpleAction*, GVariant*, gpointer) {
  if (GApplication* app = g_application_get_default()) g_application_quit(app);
}

}  // namespace

GObjectPtr<GMenu> build_menu_model(const AppIdentity& identity) {
  const std::string product(identity.product_name);
  auto bar = adopt(g_menu_new());

  auto application = adopt(g_menu_new());
  add_item(application.get(), "About " + product, "app.about");
  auto quitting = adopt(g_menu_new());
  add_item(quitting.get(), "Quit " + product, "app.quit");
  add_section(application.get(), std::move(quitting));
  add_submenu(bar.get(), product, std::move(application));

  auto file = adopt(g_menu_new());
  add_item(file.get(), "Close Window", "win.close");
  add_submenu(bar.get(), "File", std::move(file));

  auto edit = adopt(g_menu_new());
  auto history = adopt(g_menu_new());
  add_item(history.get(), "Undo", "win.undo");
  add_item(history.get(), "Redo", "win.redo");
  add_section(edit.get(), std::move(history));
  auto clipboard = adopt(g_menu_new());
  add_item(clipboard.get(), "Cut", "win.cut");
  add_item(clipboard.get(), "Copy", "win.copy");
  add_item(clipboard.get(), "Paste", "win.paste");
  add_item(clipboard.get(), "Select All", "win.select-all");
  add_section(edit.get(), std::move(clipboard));
  add_submenu(bar.get(), "Edit", std::move(edit));

  auto view = adopt(g_menu_new());
  add_item(view.get(), "Enter Full Screen", "win.fullscreen");
  add_submenu(bar.get(), "View", std::move(view));

  auto window = adopt(g_menu_new());
  auto sizing = adopt(g_menu_new());
  add_item(sizing.get(), "Minimize", "win.minimize");
  add_item(sizing.get(), "Zoom", "win.zoom");
  add_section(window.get(), std::move(sizing));
  auto closing = adopt(g_menu_new());
  add_item(closing.get(), "Close Window", "win.close");
  add_section(window.get(), std::move(closing));
  add_submenu(bar.get(), "Window", std::move(window));

  add_submenu(bar.get(), "Help", adopt(g_menu_new()));
  return bar;
}

void install_app_actions(GtkApplication* app, const AppIdentity& identity) {
  const GActionEntry entries[] = {
      {"about", show_about, nullptr, nullptr, nullptr, {}},
      {"quit", quit, nullptr, nullptr, nullptr, {}},
  };
  g_action_map_add_action_entries(G_ACTION_MAP(app), entries, G_N_ELEMENTS(entries),
                                  const_cast<AppIdentity*>(&identity));
  for (const Shortcut& shortcut : kShortcuts) {
    const char* accelerators[] = {shortcut.accelerator, nullptr};
    gtk_application_set_accels_for_action(app, shortcut.action, accelerators);
  }
}

}  // namespace quorvex::shell::linux_backend
