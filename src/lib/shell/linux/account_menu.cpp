/*
 * Builds the Account menu and the window actions behind it from one table. The two halves meet
 * only by name: choosing an item activates a "win." action, and open_page looks that action's name
 * up in the table to find the page to load from the launcher's folder.
 */
#include "account_menu.hpp"

#include <array>

#include "shell_texts.hpp"

namespace quorvex::shell::linux_backend {
namespace {

struct AccountItem {
  const char* label;   // English, translated when the menu is built
  const char* action;  // "win." + this
  const char* page;    // beside the launcher
};

// The order matters: account_menu gives the first and last entries sections of their own under
// literal action names, and groups those between them.
constexpr std::array kItems{
    AccountItem{"Account and Sign-in…", "account-entry", "app.html#account"},
    AccountItem{"User Centre", "account-centre", "user_web.html?from=app"},
    AccountItem{"Membership", "account-membership", "member.html?from=app"},
    AccountItem{"Log Out", "account-logout", "app.html#logout"},
};

// What an action needs: the view and the folder of the launcher's address.
struct AccountPages {
  WebKitWebView* view;
  std::string folder;  // ends with "/"
};

void open_page(GSimpleAction* action, GVariant* /*parameter*/, gpointer data) {
  const auto* pages = static_cast<const AccountPages*>(data);
  const std::string name = g_action_get_name(G_ACTION(action));
  for (const AccountItem& item : kItems) {
    if (name == item.action) {
      webkit_web_view_load_uri(pages->view, (pages->folder + item.page).c_str());
    }
  }
}

}  // namespace

GObjectPtr<GMenu> account_menu() {
  auto menu = adopt(g_menu_new());
  auto who = adopt(g_menu_new());
  g_menu_append(who.get(), tr(kItems[0].label), "win.account-entry");
  g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(who.get()));
  auto pages = adopt(g_menu_new());
  for (std::size_t i = 1; i + 1 < kItems.size(); ++i) {
    g_menu_append(pages.get(), tr(kItems[i].label),
                  (std::string("win.") + kItems[i].action).c_str());
  }
  g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(pages.get()));
  auto leaving = adopt(g_menu_new());
  g_menu_append(leaving.get(), tr(kItems.back().label), "win.account-logout");
  g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(leaving.get()));
  return menu;
}

void install_account_actions(GtkWindow* window, WebKitWebView* view, const std::string& start_url) {
  // The launcher's address without its query or fragment, up to its last "/".
  const std::string page = start_url.substr(0, start_url.find_first_of("?#"));
  auto* pages = new AccountPages{view, page.substr(0, page.rfind('/') + 1)};
  // The window owns `pages`, while the actions hold a plain pointer to it, so it has to live as
  // long as they can be activated.
  g_object_set_data_full(G_OBJECT(window), "quorvex-account-pages", pages,
                         [](gpointer owned) { delete static_cast<AccountPages*>(owned); });
  for (const AccountItem& item : kItems) {
    const GActionEntry entry{item.action, open_page, nullptr, nullptr, nullptr, {}};
    g_action_map_add_action_entries(G_ACTION_MAP(window), &entry, 1, pages);
  }
}

}  // namespace quorvex::shell::linux_backend
