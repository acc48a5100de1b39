// The per-user limit of the AI routes (it protects the providers' bill): a
// token bucket with a burst (core/token_bucket.hpp). One server keeps the
// buckets in memory (RateLimiter); several servers on one PostgreSQL database
// keep them there together.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace quorvex::server {

class RequestRateLimit {
 public:
  virtual ~RequestRateLimit() = default;
  // Takes a request of `user` from their bucket. Nothing when it may go
  // ahead, otherwise how long until the bucket holds one again (at least 1 s).
  virtual std::optional<std::chrono::seconds> try_acquire(std::int64_t user) = 0;
};

}  // namespace quorvex::server
