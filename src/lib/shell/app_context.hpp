// Everything the shell knows before it opens its window: identity, the window
// record, the permission table and the page set it serves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app_identity.hpp"
#include "permissions.hpp"
#include "store/asset_store.hpp"
#include "window_record.hpp"

namespace quorvex::shell {

struct AppContext {
  AppIdentity identity;
  WindowRecord window;
  PermissionTable permissions;
  const store::AssetSource& assets;
  // Where the pages come from: the only origin that gets the bridge globals
  // and the microphone and camera.
  std::string page_origin;
  // The origins the window itself shows (navigation_policy.hpp): the page
  // origin and the product's production origin.
  std::vector<std::string> window_origins;
};

// `page_origin` is where the window loads its start page from (the embedded
// page origin, or the development server in a development build).
AppContext make_app_context(const store::AssetSource& assets, std::string_view page_origin);

}  // namespace quorvex::shell
