// The address a request came from, for rate limits.
#pragma once

#include <string>

#include "http/http_message.hpp"

namespace quorvex::server {

// The peer address; with `trust_forwarded_for` (a reverse proxy in front) the
// last X-Forwarded-For entry, which is the one that proxy added itself.
std::string client_address(const Request& request, bool trust_forwarded_for);

}  // namespace quorvex::server
