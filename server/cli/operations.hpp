// What the serve command adds for operators: the access log and the metrics,
// both fed by the transport's completion hook; the /metrics listener; /readyz.
#pragma once

#include <memory>

#include "core/settings.hpp"
#include "db/storage.hpp"
#include "http/http_server.hpp"
#include "ops/access_log.hpp"
#include "ops/server_metrics.hpp"
#include "proxy/ai_events.hpp"

namespace quorvex::server {

class Operations {
 public:
  // Opens the access log named by the settings (owner-only file, or standard
  // output for "-"). Throws std::runtime_error when the file cannot be opened.
  explicit Operations(const Settings& settings);

  // Reports every answered request of `http` to the access log and the metrics.
  void watch(HttpServer& http);
  // The AI routes' side of the metrics.
  AiEvents ai_events();
  // Reopens the access log file (SIGHUP, after log rotation); a failure is
  // said on stderr and the old file stays in use.
  void reopen_access_log();

  // Binds the metrics listener when `metrics_listen` is set; its origin
  // ("http://127.0.0.1:9464"), or "" when there is none. Call before run().
  std::string listen_for_metrics(HttpServer& http, const Settings& settings, std::size_t index);

 private:
  std::unique_ptr<AccessLog> access_log_;
  ServerMetrics metrics_;
};

// GET /readyz: 200 while the database answers and takes writes, 503 otherwise (on a blocking pool).
Route readiness_route(Storage& storage, BlockingPool& pool);

}  // namespace quorvex::server
