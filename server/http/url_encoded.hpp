// Query strings and application/x-www-form-urlencoded bodies.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace quorvex::server {

using UrlFields = std::multimap<std::string, std::string, std::less<>>;

// "a=1&b=x+y%21" → {a: "1", b: "x y!"}. Malformed escapes stay as sent.
UrlFields parse_url_encoded(std::string_view text);

// The first value of `name`, or "".
std::string first_value(const UrlFields& fields, std::string_view name);

}  // namespace quorvex::server
