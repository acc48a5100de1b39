// Creating, configuring and binding one listening HTTP(S) server: a worker
// pool large enough for long streams, CORS on every answer, JSON error bodies
// under /api/, a body-size ceiling, and a port that is really ours.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/settings.hpp"
#include "http/cors.hpp"

namespace quorvex::server {

// The port cannot be listened on (taken, not permitted, bad host).
class ListenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Plain HTTP, or HTTPS when the settings name a certificate and key.
std::unique_ptr<httplib::Server> make_http_server(const Settings& settings);

// Binds host:port (port 0: any free port) and returns the port in use.
int bind_http_server(httplib::Server& http, const std::string& host, int port);

struct ServerLimits {
  int worker_threads = 64;
  std::size_t max_body_bytes = 64 * 1024;  // the largest any route here takes
};

// `cors` outlives the server.
void configure_http_server(httplib::Server& http, const CorsPolicy& cors,
                           const ServerLimits& limits);

}  // namespace quorvex::server
