/*
 * Catches a web view's new-window requests and passes the addresses that opens_outside accepts to
 * the desktop's default program.
 */
#include "outside_links.hpp"

#include "../outside_link.hpp"

namespace quorvex::shell::linux_backend {
namespace {

// FALSE leaves the decision to other handlers and to WebKit; TRUE ends it here.
gboolean on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer /*user_data*/) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // WebKit's pop-up blocking has already refused windows a script opened on its own.
  if (uri == nullptr || !opens_outside(uri)) return FALSE;
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri, nullptr, &error) == FALSE) {
    g_warning("No program opened the link: %s",
              error != nullptr ? error->message : "unknown error");
    g_clear_error(&error);
  } else {
    g_message("Opened a link in the default program");
  }
  // Runs after a failed launch too, so the link then opens nowhere and only the warning tells of
  // it.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void open_new_window_links_outside(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace quorvex::shell::linux_backend
