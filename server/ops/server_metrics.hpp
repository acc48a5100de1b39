// The metrics this server keeps, by name, over one MetricsRegistry. The HTTP
// completion hook feeds the request series; the AI routes feed streams,
// provider failures and their own refusals; the /metrics listener renders all.
#pragma once

#include <string>

#include "ops/metrics.hpp"

namespace quorvex::server {

class ServerMetrics {
 public:
  ServerMetrics();

  // One answered request. `route` is the matched route's pattern ("" when
  // none matched), so every URL of the pages shares one series.
  void request_done(const std::string& route, int status, double seconds);
  void stream_opened() { open_streams_.with().add(1); }
  void stream_closed() { open_streams_.with().add(-1); }
  void upstream_error(const std::string& provider) { upstream_errors_.with({provider}).add(); }
  void limit_refused(const std::string& limit) { limit_refusals_.with({limit}).add(); }
  void unreadable_event(const std::string& provider) { unreadable_events_.with({provider}).add(); }

  std::string render() const { return registry_.render(); }

 private:
  MetricsRegistry registry_;
  Family<Counter>& requests_;
  Family<Histogram>& latency_;
  Family<Gauge>& open_streams_;
  Family<Counter>& upstream_errors_;
  Family<Counter>& limit_refusals_;
  Family<Counter>& unreadable_events_;
};

// Which limit a 429 on a route other than the AI routes stands for
// ("login", "registration", "password_reset", "forms"); "" when the answer
// is no limit refusal of this server's own (the AI routes count theirs, and a
// provider's own 429 is passed on there).
std::string limit_behind(const std::string& route, int status);

}  // namespace quorvex::server
