// POST /api/proxy: the AI chat proxy (DeepSeek and DashScope, streaming or not).
#pragma once

#include <httplib.h>

#include "core/session_verifier.hpp"
#include "core/settings.hpp"

namespace quorvex::server {

// Registers the proxy on `http`. `settings` and `sessions` outlive the server.
// While forward_capacity(settings.worker_threads) requests to the providers are
// open on `http`, further ones are turned away with 503 and Retry-After.
void register_proxy_routes(httplib::Server& http, const Settings& settings,
                           const SessionVerifier& sessions);

}  // namespace quorvex::server
