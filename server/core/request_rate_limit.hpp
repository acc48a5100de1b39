// A per-user request limit over a sliding one-minute window (the AI routes:
// it protects the providers' bill). One server counts in memory (RateLimiter);
// several servers on one PostgreSQL database count there together.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace quorvex::server {

class RequestRateLimit {
 public:
  virtual ~RequestRateLimit() = default;
  // Counts a request of `user`. Nothing when it may go ahead, otherwise how
  // long until the oldest counted request leaves the window (at least 1 s).
  virtual std::optional<std::chrono::seconds> try_acquire(std::int64_t user) = 0;
};

}  // namespace quorvex::server
