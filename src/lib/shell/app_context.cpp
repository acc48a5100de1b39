/*
 * Gathers the start-up values into one context; `assets` is held by reference and must outlive it.
 */
#include "app_context.hpp"

namespace quorvex::shell {

AppContext make_app_context(const store::AssetSource& assets, std::string_view page_origin) {
  return AppContext{
      .identity = kQuorvexIdentity,
      .window = main_window_record(page_origin),
      .permissions = default_permissions(),
      .assets = assets,
  };
}

}  // namespace quorvex::shell
