// Registers the account service under /api/auth on an HTTP server.
#pragma once

#include <httplib.h>

#include "auth/account_service.hpp"
#include "core/settings.hpp"

namespace quorvex::server {

// `service` and `settings` outlive the server.
void register_auth_routes(httplib::Server& http, AccountService& service, const Settings& settings);

}  // namespace quorvex::server
