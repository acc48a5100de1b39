#include "outside_link.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace quorvex::shell {

namespace {

constexpr std::array<std::string_view, 3> kOutsideSchemes = {"http", "https", "mailto"};

}  // namespace

bool opens_outside(std::string_view uri) {
  const std::size_t colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string scheme(uri.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (std::find(kOutsideSchemes.begin(), kOutsideSchemes.end(), scheme) == kOutsideSchemes.end()) {
    return false;
  }
  // A web address names a host: "https:" alone or "https:/x" is no link to follow.
  const std::string_view rest = uri.substr(colon + 1);
  if (scheme == "mailto") return !rest.empty();
  return rest.size() > 2 && rest.substr(0, 2) == "//" && rest[2] != '/';
}

}  // namespace quorvex::shell
