// The route table of one listening server: method and path to a handler, with
// each route's own body limit and the place its handler runs. The transport
// looks a request up as soon as its head is read, so a body is refused (413)
// before it is read and a wrong method gets 405 with Allow.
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

struct Route {
  std::string method;  // "GET" (also answers HEAD) or "POST"
  std::string path;    // exact, or with `prefix` every path starting with it
  bool prefix = false;
  std::size_t max_body = 0;
  // Where the handler runs: a blocking pool, or the I/O thread when null (only
  // for handlers that never block: no database, no hashing, no waiting).
  BlockingPool* pool = nullptr;
  // Runs (on `pool`) once the head is read, before the body: an answer here
  // turns the caller away without reading the body, and the connection closes.
  std::function<std::optional<Response>(Request& head)> admit;
  std::function<void(Request& request, Reply reply)> handle;
  // The route's own wording for a body over `max_body` (413); the transport's otherwise.
  std::function<Response(int status)> refusal;
};

// Wraps a handler that answers at once.
template <typename Handler>
std::function<void(Request&, Reply)> answer_with(Handler handler) {
  return [handler](Request& request, const Reply& reply) { reply(handler(request)); };
}

struct RouteMatch {
  const Route* route = nullptr;  // null: none for this method
  std::string allowed;           // when the path exists under other methods: "GET, HEAD"
};

class Router {
 public:
  void add(Route route);
  RouteMatch find(std::string_view method, std::string_view path) const;

 private:
  std::vector<Route> routes_;  // exact paths are tried before prefixes
};

}  // namespace quorvex::server
