// The website: every GET or HEAD outside /api/ is answered from the page set
// through the asset store, with the same lookup rules as the desktop client.
#pragma once

#include "http/router.hpp"
#include "store/asset_store.hpp"

namespace quorvex::server {

// Takes whatever GET path no other route has. `pages` outlives the router.
void add_static_pages(Router& router, const store::AssetSource& pages);

}  // namespace quorvex::server
