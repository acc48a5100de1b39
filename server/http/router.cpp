/*
 * Looks up routes in two passes, exact paths first and prefixes second, and gathers the allowed
 * methods when only the method is wrong.
 */
#include "http/router.hpp"

namespace quorvex::server {
namespace {

bool matches(const Route& route, std::string_view path) {
  // A prefix is compared as plain text: "/api" also matches "/apix".
  return route.prefix ? path.starts_with(route.path) : path == route.path;
}

bool answers(const Route& route, std::string_view method) {
  return route.method == method || (method == "HEAD" && route.method == "GET");
}

}  // namespace

void Router::add(Route route) { routes_.push_back(std::move(route)); }

RouteMatch Router::find(std::string_view method, std::string_view path) const {
  RouteMatch match;
  for (const bool prefix : {false, true}) {
    for (const Route& route : routes_) {
      if (route.prefix != prefix || !matches(route, path)) continue;
      if (answers(route, method)) {
        // The pointer leads into routes_, so a later add() may leave it dangling. Within one pass
        // the route added first wins, not the longest prefix.
        match.route = &route;
        return match;
      }
      const std::string methods = route.method == "GET" ? "GET, HEAD" : route.method;
      if (match.allowed.find(methods) == std::string::npos) {
        match.allowed += (match.allowed.empty() ? "" : ", ") + methods;
      }
    }
    if (!match.allowed.empty()) break;  // an exact path hides the prefixes
  }
  return match;
}

}  // namespace quorvex::server
