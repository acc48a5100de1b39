// The standard application menu of the Linux shell: Quorvex (About, Quit),
// File, Edit, View, Window, Account (account_menu.hpp) and Help (the website,
// About, the version). Window items act on the window
// they are chosen in (the "win." actions of main_window.cpp).
#pragma once

#include <gtk/gtk.h>

#include "../app_identity.hpp"
#include "gobject_ptr.hpp"

namespace quorvex::shell::linux_backend {

GObjectPtr<GMenu> build_menu_model(const AppIdentity& identity);

// Adds the application actions (About, Quit) and every menu shortcut to `app`.
void install_app_actions(GtkApplication* app, const AppIdentity& identity);

}  // namespace quorvex::shell::linux_backend
