// The server's HTTP transport: an event-driven core (Boost.Beast on Asio, one
// coroutine per connection) under every route. Idle, slow and streaming
// connections cost no thread; work that blocks runs on BlockingPools. It owns
// the listening sockets, the connections and the completion hooks.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "http/cors.hpp"
#include "http/http_message.hpp"
#include "http/router.hpp"
#include "http/transport_limits.hpp"

namespace quorvex::server {

// The port cannot be listened on (taken, not permitted, bad host), or the TLS
// certificate is unusable.
class ListenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TlsFiles {
  std::string cert_file, key_file;
};

struct TransportOptions {
  TransportLimits limits;
  TlsFiles tls;  // both empty: plain HTTP
  bool trust_forwarded_for = false;
  std::size_t io_threads = 0;  // 0: one per processor core (at least 2)
};

class HttpServer {
 public:
  explicit HttpServer(TransportOptions options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds host:port (0: any free port) and returns the port in use. Listeners
  // are numbered from 0 in the order bound; each gets its routes with
  // set_routes() before run().
  int listen(const std::string& host, int port);
  void set_routes(std::size_t listener, Router router);
  // Which origins get CORS answers (before run()); none but the page origin by default.
  void set_cors_policy(CorsPolicy cors);

  // Called on the I/O thread after every answered request; keep it quick.
  void add_completion_hook(CompletionHook hook);

  // Serves until stop(); returns once every connection has ended or was cut
  // off after the stop grace.
  void run();
  // Stops accepting, ends idle connections, tells streams to finish; any thread.
  void stop();

  struct Core;  // shared with the connections (http_server.cpp)

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace quorvex::server
