// Who the application is: the names the menu, the About box and the pages see.
#pragma once

#include <string_view>

namespace quorvex::shell {

struct AppIdentity {
  std::string_view product_name;
  std::string_view version;
  std::string_view description;
  std::string_view bundle_identifier;
};

inline constexpr AppIdentity kQuorvexIdentity{
    .product_name = "Quorvex",
    .version = "0.1.0",
    .description = "Quorvex - Industrial Power AI Tools",
    .bundle_identifier = "tech.kavel.quorvex",
};

}  // namespace quorvex::shell
