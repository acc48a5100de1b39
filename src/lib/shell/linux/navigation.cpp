#include "navigation.hpp"

#include "../navigation_policy.hpp"
#include "gobject_ptr.hpp"

namespace quorvex::shell::linux_backend {
namespace {

// Where `uri` goes when the window does not show it itself.
void send_elsewhere(const std::string& uri, NavigationRoute route) {
  if (route == NavigationRoute::user_browser) {
    open_in_user_browser(uri);
  } else if (route == NavigationRoute::refused) {
    g_warning("refused to open %s", uri.c_str());
  }
}

std::string request_uri(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri != nullptr ? uri : "";
}

// window.open: the shell opens no second window. An outside address goes to
// the user's browser; the window's own addresses open nowhere, as before.
GtkWidget* on_create(WebKitWebView* /*view*/, WebKitNavigationAction* action, gpointer origins) {
  const std::string target = request_uri(action);
  const NavigationRoute route =
      route_navigation(target, *static_cast<const std::vector<std::string>*>(origins));
  send_elsewhere(target, route);
  return nullptr;
}

gboolean on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer origins) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: WebKit's own answer (downloads.cpp takes the files)
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string target = request_uri(action);
  const NavigationRoute route =
      route_navigation(target, *static_cast<const std::vector<std::string>*>(origins));
  if (route == NavigationRoute::this_window) {
    return FALSE;
  }
  send_elsewhere(target, route);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void apply_navigation_policy(WebKitWebView* view, const std::vector<std::string>& window_origins) {
  auto* origins = const_cast<std::vector<std::string>*>(&window_origins);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), origins);
  g_signal_connect(view, "create", G_CALLBACK(on_create), origins);
}

bool open_in_user_browser(const std::string& uri) {
  // An argument vector, no shell: the address is one argument whatever it holds.
  const gchar* argv[] = {"xdg-open", uri.c_str(), nullptr};
  GError* raw_error = nullptr;
  const gboolean started =
      g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL),
                    nullptr, nullptr, nullptr, &raw_error);
  GErrorPtr error(raw_error);
  if (started == FALSE) {
    g_warning("cannot hand %s to the browser: %s", uri.c_str(), error->message);
  }
  return started != FALSE;
}

}  // namespace quorvex::shell::linux_backend
