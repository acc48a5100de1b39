// The web context the window's web view runs in: a persistent data store, so
// local storage, caches and service-worker registrations survive a restart.
#pragma once

#include <webkit2/webkit2.h>

#include "../app_identity.hpp"
#include "gobject_ptr.hpp"

namespace quorvex::shell::linux_backend {

// Data lives under the user's data and cache folders, in a folder named after
// the bundle identifier.
GObjectPtr<WebKitWebContext> make_persistent_web_context(const AppIdentity& identity);

}  // namespace quorvex::shell::linux_backend
