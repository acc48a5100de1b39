// The account service under /api/auth, as routes of a listening server.
#pragma once

#include "auth/account_service.hpp"
#include "core/settings.hpp"
#include "http/router.hpp"
#include "http/work_pools.hpp"

namespace quorvex::server {

// `service`, `settings` and `pools` outlive the router.
void add_auth_routes(Router& router, AccountService& service, const Settings& settings,
                     const WorkPools& pools);

}  // namespace quorvex::server
