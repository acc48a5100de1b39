// The window's web view: settings, the bridge globals injected for the page origin,
// its navigation policy and the
// device-permission policy of the window it sits in.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "../app_context.hpp"

namespace quorvex::shell::linux_backend {

struct WebViewSetup {
  WebKitWebContext* web_context = nullptr;
  const AppContext* app = nullptr;  // must outlive the view
  bool controlled_by_automation = false;
  bool mock_capture_devices = false;
  // WebKit's CPU rendering path instead of its GPU path (no GPU here).
  bool cpu_rendering = false;
};

// A new (floating) web view; the caller packs it into its window.
WebKitWebView* make_web_view(const WebViewSetup& setup);

}  // namespace quorvex::shell::linux_backend
