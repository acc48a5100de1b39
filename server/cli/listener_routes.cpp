/*
 * Builds one listener's Router by letting each role flag that is set append its group of routes,
 * then returns the table by value for the caller to install.
 */
#include "cli/listener_routes.hpp"

#include "asr/asr_routes.hpp"
#include "auth/auth_routes.hpp"
#include "cli/operations.hpp"
#include "forms/form_routes.hpp"
#include "proxy/ai_gate.hpp"
#include "proxy/proxy_routes.hpp"
#include "site/email_config_script.hpp"
#include "site/static_pages.hpp"
#include "telemetry/telemetry_routes.hpp"

namespace quorvex::server {

Router listener_routes(const ListenerRoles& roles, const RouteParts& parts) {
  Router router;
  // A listener with only the metrics role skips both probes, so its table holds /metrics alone.
  if (roles.serves_the_product()) {
    // Touches no storage, so it still answers while the database is down; /readyz below is the one
    // that reports that, and its wait runs on the general pool.
    router.get("/healthz", answer_with([](const Request&) {
                 Response response;
                 response.set_content("ok\n", "text/plain; charset=utf-8");
                 return response;
               }));
    router.get("/readyz", readiness_answer(parts.storage), {.pool = parts.pools.general.get()});
  }
  if (roles.accounts) add_auth_routes(router, parts.accounts, parts.settings, parts.pools);
  if (roles.ai) {
    add_proxy_routes(router, parts.settings, parts.ai_gate, parts.upstream, parts.pools);
    add_asr_routes(router, parts.settings, parts.ai_gate, parts.pools);
    // Members only, turned away exactly as the AI routes turn them away.
    AiGate& gate = parts.ai_gate;
    // The lambda captures the gate object itself, not parts, so the RouteParts may go away once
    // this function returns.
    telemetry::add_telemetry_routes(
        router, parts.telemetry, [&gate](Request& head) { return gate.admit_member(head); },
        parts.pools);
  }
  if (roles.forms) add_form_routes(router, parts.forms, parts.settings, parts.pools);
  if (roles.pages) {
    add_email_config_script(router, parts.settings);
    add_static_pages(router, parts.pages);
  }
  // Rendering takes short locks only; the I/O thread answers.
  if (roles.metrics) router.get(kMetricsPath, parts.operations.metrics_answer());
  return router;
}

}  // namespace quorvex::server
