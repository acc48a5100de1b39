/*
 * Keeps a list of routes and picks one for a method and path. The get, post and prefix calls all
 * go through add(), which refuses duplicates, and return the router so that they can be chained.
 * find() gives the matching route or, failing that, the methods the path does accept; when it
 * finds neither, no route knows the path.
 */
#include "http/router.hpp"

#include <stdexcept>

namespace quorvex::server {
namespace {

bool matches(const Route& route, std::string_view path) {
  return route.prefix ? path.starts_with(route.path) : path == route.path;
}

bool answers(const Route& route, std::string_view method) {
  return route.method == method || (method == "HEAD" && route.method == "GET");
}

}  // namespace

Router& Router::get(std::string path, RouteHandler handle, RouteOptions options) {
  return add_route("GET", std::move(path), false, std::move(handle), std::move(options));
}

Router& Router::post(std::string path, RouteHandler handle, RouteOptions options) {
  return add_route("POST", std::move(path), false, std::move(handle), std::move(options));
}

Router& Router::get_prefix(std::string prefix, RouteHandler handle, RouteOptions options) {
  return add_route("GET", std::move(prefix), true, std::move(handle), std::move(options));
}

Router& Router::add_route(std::string method, std::string path, bool prefix, RouteHandler handle,
                          RouteOptions options) {
  add(Route{.method = std::move(method),
            .path = std::move(path),
            .prefix = prefix,
            .max_body = options.max_body,
            .pool = options.pool,
            .admit = std::move(options.admit),
            .handle = std::move(handle),
            .refusal = std::move(options.refusal)});
  return *this;
}

void Router::add(Route route) {
  for (const Route& other : routes_) {
    // The same path may be registered once as exact and once as a prefix; find() tries the exact
    // one first.
    if (other.method == route.method && other.path == route.path && other.prefix == route.prefix) {
      throw std::logic_error("two routes for " + route.method + " " + route.path);
    }
  }
  routes_.push_back(std::move(route));
}

RouteMatch Router::find(std::string_view method, std::string_view path) const {
  RouteMatch match;
  // Among matching prefixes the first registered with the right method wins, not the longest: add
  // "/a/b" before "/a".
  for (const bool prefix : {false, true}) {
    for (const Route& route : routes_) {
      if (route.prefix != prefix || !matches(route, path)) continue;
      if (answers(route, method)) {
        // Points into routes_, so the match must not outlive the router.
        match.route = &route;
        return match;
      }
      const std::string methods = route.method == "GET" ? "GET, HEAD" : route.method;
      if (match.allowed.find(methods) == std::string::npos) {
        match.allowed += (match.allowed.empty() ? "" : ", ") + methods;
      }
    }
    // With POST on exact "/a" and GET on prefix "/a", a GET for "/a" finds no route and allowed is
    // "POST".
    if (!match.allowed.empty()) break;  // an exact path hides the prefixes
  }
  return match;
}

}  // namespace quorvex::server
