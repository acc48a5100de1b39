// The page set knows one production origin (written into config.js when it is
// built): app mode on the website sends its pages, log-in included, there. A
// server whose public origin is another one warns at start; one whose public
// origin is HTTPS refuses to start with pages built for plain HTTP, since their
// log-in would post passwords in the clear.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvex::server {

// The `productionOrigin: "…"` value of a config.js; nothing when absent.
std::optional<std::string> page_set_origin(std::string_view config_js);

struct OriginCheck {
  bool may_start = true;
  std::string message;  // empty: nothing to say
};

// `public_origin` as configured; empty: nothing to check.
OriginCheck check_page_origin(const std::optional<std::string>& page_origin,
                              const std::string& public_origin);

}  // namespace quorvex::server
