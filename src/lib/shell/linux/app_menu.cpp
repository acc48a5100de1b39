/*
 * Builds the menu bar as a GMenu model and installs the application's actions and the keyboard
 * shortcuts. Items and actions are tied by name alone: "app.about" reaches show_about because
 * install_app_actions registers "about" on the application, while "win." names are looked up on
 * the window. The About text travels separately, stored on the application object under a key that
 * show_about reads back.
 */
#include "app_menu.hpp"

#include <array>
#include <string>

#include "account_menu.hpp"
#include "shell_texts.hpp"

namespace quorvex::shell::linux_backend {
namespace {

// Where the product's website lives (build setting).
constexpr const char* kWebsite = QUORVEX_WEBSITE;

struct Shortcut {
  const char* action;
  const char* accelerator;
};

// The names carry their "app." or "win." prefix and must match those used in build_menu_model. GTK
// reads <Primary> as Control on Linux, so "<Primary><Shift>z" is Ctrl+Shift+Z.
constexpr std::array kShortcuts{
    Shortcut{"app.quit", "<Primary>q"},  Shortcut{"win.close", "<Primary>w"},
    Shortcut{"win.undo", "<Primary>z"},  Shortcut{"win.redo", "<Primary><Shift>z"},
    Shortcut{"win.cut", "<Primary>x"},   Shortcut{"win.copy", "<Primary>c"},
    Shortcut{"win.paste", "<Primary>v"}, Shortcut{"win.select-all", "<Primary>a"},
    Shortcut{"win.fullscreen", "F11"},   Shortcut{"win.minimize", "<Primary>m"},
};

// What the About box shows; owned by the application object.
struct AboutText {
  std::string name;
  std::string version;
  std::string description;
};

void add_item(GMenu* menu, const std::string& label, const char* action) {
  g_menu_append(menu, label.c_str(), action);
}

// Appends `items` as one separated group of `menu`.
void add_section(GMenu* menu, const GObjectPtr<GMenu>& items) {
  // The menu takes its own reference to the section, so the caller's GObjectPtr can release its
  // one when it goes out of scope.
  g_menu_append_section(menu, nullptr, G_MENU_MODEL(items.get()));
}

void add_submenu(GMenu* bar, const std::string& label, const GObjectPtr<GMenu>& submenu) {
  g_menu_append_submenu(bar, label.c_str(), G_MENU_MODEL(submenu.get()));
}

void show_about(GSimpleAction* /*action*/, GVariant* /*parameter*/, gpointer app) {
  // Relies on install_app_actions having stored the text on this same object before the action
  // could be activated.
  const auto* text =
      static_cast<const AboutText*>(g_object_get_data(G_OBJECT(app), "quorvex-about"));
  // The application may have no window; the dialog then opens without a parent and no logo is
  // passed. The icon is borrowed from the window, so it is not released here.
  GtkWindow* parent = gtk_application_get_active_window(GTK_APPLICATION(app));
  GdkPixbuf* logo = parent != nullptr ? gtk_window_get_icon(parent) : nullptr;
  gtk_show_about_dialog(parent, "program-name", text->name.c_str(), "version",
                        text->version.c_str(), "comments", text->description.c_str(), "logo", logo,
                        nullptr);
}

void quit(GSimpleAction* /*action*/, GVariant* /*parameter*/, gpointer app) {
  // Ends the main loop without asking the windows to close, so their close handlers get no chance
  // to object.
  g_application_quit(G_APPLICATION(app));
}

// The product's website, in the user's own browser.
void open_website(GSimpleAction* /*action*/, GVariant* /*parameter*/, gpointer app) {
  GtkWindow* parent = gtk_application_get_active_window(GTK_APPLICATION(app));
  GError* error = nullptr;
  // On failure GLib allocates `error`, which has to be freed here after it is logged.
  if (!gtk_show_uri_on_window(parent, kWebsite, GDK_CURRENT_TIME, &error)) {
    g_warning("cannot open %s: %s", kWebsite, error->message);
    g_error_free(error);
  }
}

// What a user looks for under Help: the About box, the website and the version
// (a line to read, not a command).
GObjectPtr<GMenu> help_menu(const AppIdentity& identity) {
  const std::string product(identity.product_name);
  auto help = adopt(g_menu_new());
  auto links = adopt(g_menu_new());
  add_item(links.get(), tr("{product} Website", {{"product", product}}), "app.website");
  add_item(links.get(), tr("About {product}", {{"product", product}}), "app.about");
  add_section(help.get(), links);
  auto version = adopt(g_menu_new());
  add_item(version.get(), tr("Version {version}", {{"version", std::string(identity.version)}}),
           "app.version");
  add_section(help.get(), version);
  return help;
}

}  // namespace

// Each group is filled and then appended to its parent, so the order of the calls is the order on
// screen. About and Close Window each appear in two menus under the same action name, so both
// places behave alike. The caller receives the reference to the finished bar.
GObjectPtr<GMenu> build_menu_model(const AppIdentity& identity) {
  const std::string product(identity.product_name);
  auto bar = adopt(g_menu_new());

  auto application = adopt(g_menu_new());
  add_item(application.get(), tr("About {product}", {{"product", product}}), "app.about");
  auto quitting = adopt(g_menu_new());
  add_item(quitting.get(), tr("Quit {product}", {{"product", product}}), "app.quit");
  add_section(application.get(), quitting);
  add_submenu(bar.get(), product, application);

  auto file = adopt(g_menu_new());
  add_item(file.get(), tr("Close Window"), "win.close");
  add_submenu(bar.get(), tr("File"), file);

  auto edit = adopt(g_menu_new());
  auto history = adopt(g_menu_new());
  add_item(history.get(), tr("Undo"), "win.undo");
  add_item(history.get(), tr("Redo"), "win.redo");
  add_section(edit.get(), history);
  auto clipboard = adopt(g_menu_new());
  add_item(clipboard.get(), tr("Cut"), "win.cut");
  add_item(clipboard.get(), tr("Copy"), "win.copy");
  add_item(clipboard.get(), tr("Paste"), "win.paste");
  add_item(clipboard.get(), tr("Select All"), "win.select-all");
  add_section(edit.get(), clipboard);
  add_submenu(bar.get(), tr("Edit"), edit);

  auto view = adopt(g_menu_new());
  add_item(view.get(), tr("Enter Full Screen"), "win.fullscreen");
  add_submenu(bar.get(), tr("View"), view);

  auto window = adopt(g_menu_new());
  auto sizing = adopt(g_menu_new());
  add_item(sizing.get(), tr("Minimize"), "win.minimize");
  add_item(sizing.get(), tr("Zoom"), "win.zoom");
  add_section(window.get(), sizing);
  auto closing = adopt(g_menu_new());
  add_item(closing.get(), tr("Close Window"), "win.close");
  add_section(window.get(), closing);
  add_submenu(bar.get(), tr("Window"), window);

  // These items name window actions that install_account_actions adds; on a window without them
  // GTK shows the items greyed.
  add_submenu(bar.get(), tr("Account"), account_menu());
  add_submenu(bar.get(), tr("Help"), help_menu(identity));
  return bar;
}

void install_app_actions(GtkApplication* app, const AppIdentity& identity) {
  // The identity holds string views, which need not end in a null character, while the About
  // dialog takes C strings; hence the std::string copies. The application frees them when it is
  // finalized.
  auto* about = new AboutText{.name = std::string(identity.product_name),
                              .version = std::string(identity.version),
                              .description = std::string(identity.description)};
  g_object_set_data_full(G_OBJECT(app), "quorvex-about", about,
                         [](gpointer text) { delete static_cast<AboutText*>(text); });

  const std::array entries{
      GActionEntry{"about", show_about, nullptr, nullptr, nullptr, {}},
      GActionEntry{"quit", quit, nullptr, nullptr, nullptr, {}},
      GActionEntry{"website", open_website, nullptr, nullptr, nullptr, {}},
      GActionEntry{"version", nullptr, nullptr, nullptr, nullptr, {}},
  };
  // Passing `app` as the user data is what lets the handlers above cast their last argument to the
  // application. The actions must be added before "version" is looked up below, or the lookup
  // would return null.
  g_action_map_add_action_entries(G_ACTION_MAP(app), entries.data(),
                                  static_cast<gint>(entries.size()), app);
  // The version line is shown greyed: there is nothing to do with it.
  g_simple_action_set_enabled(
      G_SIMPLE_ACTION(g_action_map_lookup_action(G_ACTION_MAP(app), "version")), FALSE);
  for (const Shortcut& shortcut : kShortcuts) {
    // GTK expects a null-terminated list of accelerators, so the second element ends it. The call
    // replaces whatever accelerators the action had.
    const std::array<const char*, 2> accelerators{shortcut.accelerator, nullptr};
    gtk_application_set_accels_for_action(app, shortcut.action, accelerators.data());
  }
}

}  // namespace quorvex::shell::linux_backend
