#include "proxy/rate_limiter.hpp"

namespace quorvex::server {

namespace {
constexpr std::int64_t kSweepEveryMs = 60'000;

std::int64_t milliseconds_of(RateLimiter::Clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}
}  // namespace

RateLimiter::RateLimiter(int per_minute, int burst) : bucket_{per_minute, burst} {}

std::optional<std::chrono::seconds> RateLimiter::try_acquire(std::int64_t user,
                                                             Clock::time_point now) {
  if (bucket_.per_minute <= 0) return std::nullopt;
  const std::int64_t now_ms = milliseconds_of(now);
  const std::lock_guard lock(mutex_);

  // Now and then forget users whose buckets are full again: a full bucket is
  // what an unknown user has anyway.
  if (now_ms - last_sweep_ms_ > kSweepEveryMs) {
    std::erase_if(full_at_ms_, [&](const auto& entry) { return entry.second <= now_ms; });
    last_sweep_ms_ = now_ms;
  }

  const auto found = full_at_ms_.find(user);
  const auto decision = bucket_.take(
      found == full_at_ms_.end() ? std::nullopt : std::optional(found->second), now_ms);
  if (decision.wait) return decision.wait;
  full_at_ms_[user] = decision.full_at_ms;
  return std::nullopt;
}

}  // namespace quorvex::server
