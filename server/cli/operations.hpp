// What the serve command adds for operators: the access log and the metrics,
// both fed by the transport's completion hook; the answers of /metrics and /readyz.
#pragma once

#include <memory>

#include "core/settings.hpp"
#include "db/storage.hpp"
#include "http/http_server.hpp"
#include "ops/access_log.hpp"
#include "ops/server_metrics.hpp"
#include "proxy/ai_events.hpp"

namespace quorvex::server {

// The metrics listener's one route.
inline constexpr const char* kMetricsPath = "/metrics";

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

  // GET /metrics: the metrics in the Prometheus text format.
  RouteHandler metrics_answer();

 private:
  std::unique_ptr<AccessLog> access_log_;
  ServerMetrics metrics_;
};

// GET /readyz: 200 while the database answers and takes writes, 503 otherwise
// (it waits for the database: a blocking pool runs it).
RouteHandler readiness_answer(Storage& storage);

}  // namespace quorvex::server
