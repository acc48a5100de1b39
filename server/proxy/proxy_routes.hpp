// POST /api/proxy: the AI chat proxy (DeepSeek and DashScope, streaming or not).
#pragma once

#include "core/settings.hpp"
#include "http/router.hpp"
#include "http/work_pools.hpp"
#include "proxy/ai_gate.hpp"
#include "proxy/proxy_limits.hpp"
#include "proxy/upstream_driver.hpp"

namespace quorvex::server {

// Adds the proxy to `router`. `settings`, `gate`, `driver` and `pools` outlive
// the router. While the gate's places are taken, further requests are turned
// away with 503 and Retry-After.
void add_proxy_routes(Router& router, const Settings& settings, AiGate& gate,
                      UpstreamDriver& driver, const WorkPools& pools,
                      const ProxyLimits& limits = {});

}  // namespace quorvex::server
