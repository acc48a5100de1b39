// The website: every GET or HEAD outside /api/ is answered from the page set
// through the asset store, with the same lookup rules as the desktop client.
#pragma once

#include <httplib.h>

#include "asset_store.hpp"

namespace quorvex::server {

// Register after every other GET route: this one takes whatever path is left.
// `pages` outlives the server.
void register_static_pages(httplib::Server& http, const store::AssetSource& pages);

}  // namespace quorvex::server
