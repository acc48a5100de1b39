/*
 * Sorts addresses into those the window shows, those the user's browser gets and those refused.
 * route_navigation reads the scheme first, then compares the origin that origin_of extracts with
 * the window's own list. That comparison is exact, so the listed origins must already be in
 * origin_of's form.
 */
#include "navigation_policy.hpp"

#include <algorithm>
#include <cctype>

namespace quorvex::shell {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The scheme of `url` (lower-cased), or empty when it does not start with one.
std::string scheme_of(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  const std::string_view scheme = url.substr(0, colon);
  const bool well_formed = std::isalpha(static_cast<unsigned char>(scheme.front())) != 0 &&
                           std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
                             return std::isalnum(c) != 0 || c == '+' || c == '-' || c == '.';
                           });
  return well_formed ? lower(scheme) : std::string();
}

}  // namespace

std::string origin_of(std::string_view url) {
  const std::string scheme = scheme_of(url);
  // Lower-casing keeps the length, so scheme.size() is also the colon's position in the original
  // `url`.
  if (scheme.empty() || url.substr(scheme.size(), 3) != "://") return {};
  std::string_view rest = url.substr(scheme.size() + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // A backslash ends the host for a browser; user information hides the real host.
  if (rest.empty() || rest.find_first_of("@\\") != std::string_view::npos) return {};
  std::string authority = lower(rest);
  if ((scheme == "http" && authority.ends_with(":80")) ||
      (scheme == "https" && authority.ends_with(":443"))) {
    authority.resize(authority.rfind(':'));
  }
  return scheme + "://" + authority;
}

NavigationRoute route_navigation(std::string_view url,
                                 const std::vector<std::string>& window_origins) {
  const std::string scheme = scheme_of(url);
  if (scheme == "about") return NavigationRoute::this_window;
  // The inner address after the five characters of "blob:" is routed by itself. One that would go
  // to the user's browser is refused, since a blob exists only inside the web view that made it.
  if (scheme == "blob") {
    // A blob address carries the origin that made it (downloads of generated files).
    return route_navigation(url.substr(5), window_origins) == NavigationRoute::this_window
               ? NavigationRoute::this_window
               : NavigationRoute::refused;
  }
  const std::string origin = origin_of(url);
  if (!origin.empty() &&
      std::find(window_origins.begin(), window_origins.end(), origin) != window_origins.end()) {
    return NavigationRoute::this_window;
  }
  if ((scheme == "http" || scheme == "https") && !origin.empty()) {
    return NavigationRoute::user_browser;
  }
  if (scheme == "mailto" || scheme == "tel") return NavigationRoute::user_browser;
  return NavigationRoute::refused;
}

}  // namespace quorvex::shell
