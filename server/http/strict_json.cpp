/*
 * Parses JSON while a callback watches the keys, because a finished object no longer shows that a
 * key was repeated.
 */
#include "http/strict_json.hpp"

#include <set>
#include <string>
#include <vector>

namespace quorvex::server {

std::optional<nlohmann::json> parse_strict_json(std::string_view text) {
  // One key set per object still open, innermost last: in {"a":{"a":1},"a":2} the inner "a" is
  // fine, and the second outer one sets `repeated`.
  std::vector<std::set<std::string>> open_objects;
  bool repeated = false;
  auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    if (event == Event::object_start) open_objects.emplace_back();
    if (event == Event::object_end && !open_objects.empty()) open_objects.pop_back();
    if (event == Event::key && !open_objects.empty() &&
        !open_objects.back().insert(parsed.get<std::string>()).second) {
      repeated = true;
    }
    return true;
  };
  nlohmann::json value = nlohmann::json::parse(text, watch, /*allow_exceptions=*/false);
  if (value.is_discarded() || repeated) return std::nullopt;
  return value;
}

}  // namespace quorvex::server
