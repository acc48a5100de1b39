/*
 * Builds a web context whose data manager points at per-application data and cache folders. The
 * local reference to the manager is dropped on return, while the context keeps its own for as long
 * as it lives.
 */
#include "web_context.hpp"

#include <string>

namespace quorvex::shell::linux_backend {

GObjectPtr<WebKitWebContext> make_persistent_web_context(const AppIdentity& identity) {
  const std::string folder(identity.bundle_identifier);
  GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), folder.c_str(), nullptr));
  GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), folder.c_str(), nullptr));

  auto data_manager = adopt(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir.get(),
                   "base-cache-directory", cache_dir.get(), nullptr)));
  return adopt(webkit_web_context_new_with_website_data_manager(data_manager.get()));
}

}  // namespace quorvex::shell::linux_backend
