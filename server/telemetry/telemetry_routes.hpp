// /api/telemetry/*: the sources, the newest sample, history in buckets and a
// live event stream, for logged-in members. The one file of this module that
// speaks HTTP (through http/'s request and answer types).
#pragma once

#include <functional>
#include <optional>

#include "http/http_message.hpp"
#include "http/router.hpp"
#include "http/work_pools.hpp"
#include "telemetry/telemetry_service.hpp"

namespace quorvex::server::telemetry {

// The member check in front of every route: nothing to let the caller in, or
// the 401/402 answer (the AI routes' own, so the pages handle both alike).
using MemberCheck = std::function<std::optional<Response>(Request& head)>;

// `service` is null when no source is configured: the list is then empty and
// every source named is unknown. It outlives the routes.
void add_telemetry_routes(Router& router, TelemetryService* service, const MemberCheck& admit,
                          const WorkPools& pools);

}  // namespace quorvex::server::telemetry
