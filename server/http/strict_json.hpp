// JSON as the services read it: one value, and no object with the same key
// twice (two readers of the same text must never see different values).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace quorvex::server {

// Nothing when `text` is not JSON or repeats a key within one object.
std::optional<nlohmann::json> parse_strict_json(std::string_view text);

}  // namespace quorvex::server
