// Per-user request limit over a sliding one-minute window.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "core/request_rate_limit.hpp"

namespace quorvex::server {

class RateLimiter final : public RequestRateLimit {
 public:
  using Clock = std::chrono::steady_clock;

  // `per_minute` of 0 or less turns the limit off.
  explicit RateLimiter(int per_minute);

  // Counts a request of `user` at `now`. Nothing when it may go ahead,
  // otherwise how long until the oldest counted request leaves the window.
  std::optional<std::chrono::seconds> try_acquire(std::int64_t user, Clock::time_point now);
  std::optional<std::chrono::seconds> try_acquire(std::int64_t user) override {
    return try_acquire(user, Clock::now());
  }

 private:
  int per_minute_;
  std::mutex mutex_;
  std::unordered_map<std::int64_t, std::deque<Clock::time_point>> recent_;
  Clock::time_point last_sweep_{};
};

}  // namespace quorvex::server
