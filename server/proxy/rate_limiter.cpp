/*
 * Keeps the times of each user's accepted requests, oldest first, and refuses a new one while the
 * last 60 seconds already hold the permitted number.
 */
#include "proxy/rate_limiter.hpp"

namespace quorvex::server {

namespace {
constexpr std::chrono::seconds kWindow{60};
}

RateLimiter::RateLimiter(int per_minute) : per_minute_(per_minute) {}

std::optional<std::chrono::seconds> RateLimiter::try_acquire(std::int64_t user,
                                                             Clock::time_point now) {
  if (per_minute_ <= 0) return std::nullopt;
  const std::lock_guard lock(mutex_);

  // Now and then forget users whose requests have all left the window.
  if (now - last_sweep_ > kWindow) {
    std::erase_if(recent_, [&](const auto& entry) {
      return entry.second.empty() || now - entry.second.back() >= kWindow;
    });
    last_sweep_ = now;
  }

  auto& times = recent_[user];
  while (!times.empty() && now - times.front() >= kWindow) times.pop_front();
  if (times.size() >= static_cast<std::size_t>(per_minute_)) {
    // With 3 per minute and requests at 0, 10 and 20 s, a fourth at 25.5 s is told ceil(34.5) = 35
    // s. Refused attempts are not recorded.
    const auto wait = std::chrono::ceil<std::chrono::seconds>(times.front() + kWindow - now);
    return std::max(wait, std::chrono::seconds{1});
  }
  times.push_back(now);
  return std::nullopt;
}

}  // namespace quorvex::server
