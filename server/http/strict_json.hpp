// JSON as the services read it from outside (pages, providers, the speech
// service): one value, no object with the same key twice (two readers of the
// same text must never see different values), and bounded in shape, so that
// no text can make the reader, or whatever walks the value later (copies,
// serialising, destruction), run out of stack or take more than linear time.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace quorvex::server {

// Arrays and objects inside one another, counting the outermost.
inline constexpr std::size_t kMaxJsonDepth = 64;
// Values in all (every array element, object member and scalar counts one).
inline constexpr std::size_t kMaxJsonValues = 100'000;

struct JsonShapeLimits {
  std::size_t max_depth = kMaxJsonDepth;
  std::size_t max_values = kMaxJsonValues;
};

// Nothing when `text` is not JSON, repeats a key within one object or goes
// past `limits`. Linear in the length of `text`.
std::optional<nlohmann::json> parse_strict_json(std::string_view text,
                                                const JsonShapeLimits& limits = {});

}  // namespace quorvex::server
