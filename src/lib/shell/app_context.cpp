/*
 * Gathers in one value what the shell needs to start. The context copies the page origin but only
 * refers to `assets`, so the asset source must outlive every context built here.
 */
#include "app_context.hpp"

#include "navigation_policy.hpp"

#ifndef QUORVEX_PRODUCTION_ORIGIN
#error "the build passes the production origin (QUORVEX_PRODUCTION_ORIGIN)"
#endif

namespace quorvex::shell {

AppContext make_app_context(const store::AssetSource& assets, std::string_view page_origin) {
  return AppContext{
      .identity = kQuorvexIdentity,
      .window = main_window_record(page_origin),
      .permissions = default_permissions(),
      .assets = assets,
      .page_origin = std::string(page_origin),
      .window_origins = {std::string(page_origin), origin_of(QUORVEX_PRODUCTION_ORIGIN)},
  };
}

}  // namespace quorvex::shell
