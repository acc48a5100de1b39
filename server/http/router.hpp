// The route table of one listening server: method and path to a handler, with
// each route's own body limit and the place its handler runs. The transport
// looks a request up as soon as its head is read, so a body is refused (413)
// before it is read and a wrong method gets 405 with Allow.
//
// Every listener's table is built the same way, through get(), post() and
// get_prefix():
//
//   router.post("/api/auth/login", handle, {.max_body = 16 * 1024, .pool = &pool});
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_message.hpp"

namespace quorvex::server {

class BlockingPool;

using RouteHandler = std::function<void(Request& request, Reply reply)>;
// Runs (on the route's pool) once the head is read, before the body: an answer
// here turns the caller away without reading the body, and the connection closes.
using RouteAdmission = std::function<std::optional<Response>(Request& head)>;

// How a route runs, beside its method, path and handler.
struct RouteOptions {
  std::size_t max_body = 0;  // a larger body is refused with 413 before it is read
  // Where the handler runs: a blocking pool, or the I/O thread when null (only
  // for handlers that never block: no database, no hashing, no waiting).
  BlockingPool* pool = nullptr;
  RouteAdmission admit{};
  // The route's own wording for a body over `max_body` (413); the transport's otherwise.
  std::function<Response(int status)> refusal{};
};

struct Route {
  std::string method;  // "GET" (also answers HEAD) or "POST"
  std::string path;    // exact, or with `prefix` every path starting with it
  bool prefix = false;
  std::size_t max_body = 0;
  BlockingPool* pool = nullptr;
  RouteAdmission admit;
  RouteHandler handle;
  std::function<Response(int status)> refusal;
};

// Wraps a handler that answers at once.
template <typename Handler>
RouteHandler answer_with(Handler handler) {
  return [handler](Request& request, const Reply& reply) { reply(handler(request)); };
}

struct RouteMatch {
  const Route* route = nullptr;  // null: none for this method
  std::string allowed;           // when the path exists under other methods: "GET, HEAD"
};

class Router {
 public:
  // GET (HEAD too) of exactly `path`.
  Router& get(std::string path, RouteHandler handle, RouteOptions options = {});
  // POST to exactly `path`.
  Router& post(std::string path, RouteHandler handle, RouteOptions options = {});
  // GET (HEAD too) of every path that starts with `prefix` and that no exact
  // route has under any method.
  Router& get_prefix(std::string prefix, RouteHandler handle, RouteOptions options = {});

  // Adds a route as it is. A second route for the same method and path would
  // never be reached: it is a mistake in the table (std::logic_error).
  void add(Route route);

  // The route for `method` and `path`; none, with `allowed` naming the methods
  // the path has, when only other methods answer it (405), or none at all (404).
  RouteMatch find(std::string_view method, std::string_view path) const;

 private:
  Router& add_route(std::string method, std::string path, bool prefix, RouteHandler handle,
                    RouteOptions options);

  std::vector<Route> routes_;  // exact paths are tried before prefixes
};

}  // namespace quorvex::server
