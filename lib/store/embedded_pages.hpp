// The page set embedded into this executable. Each library made by
// quorvex_embed_pages() (cmake/EmbedPages.cmake) defines it; link exactly one.
#pragma once

#include "store/asset_store.hpp"

namespace quorvex::store {

const AssetSource& embedded_pages();

}  // namespace quorvex::store
