// The per-user token buckets of one server, in memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "core/request_rate_limit.hpp"
#include "core/token_bucket.hpp"

namespace quorvex::server {

class RateLimiter final : public RequestRateLimit {
 public:
  using Clock = std::chrono::steady_clock;

  // `per_minute` of 0 or less turns the limit off.
  RateLimiter(int per_minute, int burst);

  // Takes a request of `user` at `now`. Nothing when it may go ahead,
  // otherwise how long until the bucket holds one again.
  std::optional<std::chrono::seconds> try_acquire(std::int64_t user, Clock::time_point now);
  std::optional<std::chrono::seconds> try_acquire(std::int64_t user) override {
    return try_acquire(user, Clock::now());
  }

 private:
  const TokenBucket bucket_;
  std::mutex mutex_;
  // When each user's bucket is full again, in milliseconds of the steady clock.
  std::unordered_map<std::int64_t, std::int64_t> full_at_ms_;
  std::int64_t last_sweep_ms_ = 0;
};

}  // namespace quorvex::server
