// Wall-clock time as the stores keep it (Unix seconds) and as answers show it.
#pragma once

#include <cstdint>
#include <string>

namespace quorvex::server {

std::int64_t unix_now();

// "2025-06-01T08:00:00Z"
std::string iso8601_utc(std::int64_t unix_seconds);

}  // namespace quorvex::server
