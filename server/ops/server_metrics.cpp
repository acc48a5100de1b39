/*
 * Registers the server's metric families once and turns events into updates of them. The members
 * are references into the registry, which is declared before them and so is built first; moving it
 * below them would break construction. A finished request feeds the counter and the latency
 * histogram, and a 429 may also count as a limit refusal.
 */
#include "ops/server_metrics.hpp"

namespace quorvex::server {

ServerMetrics::ServerMetrics()
    : requests_(registry_.counter("quorvex_http_requests_total",
                                  "Answered HTTP requests by route and status.",
                                  {"route", "status"})),
      latency_(registry_.histogram("quorvex_http_request_seconds",
                                   "Time from the request head to the end of the answer.",
                                   {"route"}, latency_buckets())),
      open_streams_(
          registry_.gauge("quorvex_open_streams", "AI answers being streamed to pages right now.")),
      upstream_errors_(registry_.counter("quorvex_upstream_errors_total",
                                         "Failed calls to an AI provider, by provider.",
                                         {"provider"})),
      limit_refusals_(registry_.counter("quorvex_limit_refusals_total",
                                        "Requests turned away by a limit, by limit.", {"limit"})),
      unreadable_events_(registry_.counter(
          "quorvex_upstream_unreadable_events_total",
          "Provider events that were no chat chunk and ended their stream, by provider.",
          {"provider"})) {
  open_streams_.with();  // shown as 0 before the first stream
}

void ServerMetrics::request_done(const std::string& route, int status, double seconds) {
  const std::string label = route.empty() ? "unmatched" : route;
  // Values are matched to label names by position, so this order must follow the registration:
  // route, then status.
  requests_.with({label, std::to_string(status)}).add();
  latency_.with({label}).observe(seconds);
  if (const std::string limit = limit_behind(route, status); !limit.empty()) limit_refused(limit);
}

// The order of the tests decides: an /api/auth route containing "password" gives "password_reset"
// because that test precedes the prefix test, while "/api/auth/logout" would fall through to
// "accounts".
std::string limit_behind(const std::string& route, int status) {
  if (status != 429) return "";
  if (route == "/api/proxy" || route == "/api/asr") return "";
  if (route == "/api/auth/login") return "login";
  if (route == "/api/auth/register") return "registration";
  if (route.find("password") != std::string::npos) return "password_reset";
  if (route.rfind("/api/auth", 0) == 0) return "accounts";
  return "forms";
}

}  // namespace quorvex::server
