/*
 * Computes the limit in whole milliseconds and keeps nothing between calls, so a request counts
 * only once the caller stores the returned full_at_ms.
 */
#include "core/token_bucket.hpp"

#include <algorithm>

namespace quorvex::server {

std::int64_t TokenBucket::refill_interval_ms() const {
  // Rounded up so the refill never exceeds per_minute: 7 a minute gives 8572 ms, not 8571.
  return per_minute > 0 ? (60'000 + per_minute - 1) / per_minute : 0;
}

TokenBucket::Decision TokenBucket::take(std::optional<std::int64_t> full_at_ms,
                                        std::int64_t now_ms) const {
  if (per_minute <= 0) return {now_ms, std::nullopt};
  const std::int64_t interval = refill_interval_ms();
  const std::int64_t capacity_ms = interval * std::max(burst, 1);
  // A bucket that was full at some moment in the past is simply full now.
  const std::int64_t full_at = std::max(full_at_ms.value_or(now_ms), now_ms);
  const std::int64_t after = full_at + interval;
  // With an interval of 3000 and burst 3, a fourth simultaneous request reaches 12000 against 9000
  // and waits 3 s.
  if (after - now_ms > capacity_ms) {
    const std::int64_t wait_ms = after - now_ms - capacity_ms;
    const std::int64_t seconds = std::max<std::int64_t>(1, (wait_ms + 999) / 1000);
    return {full_at, std::chrono::seconds(seconds)};
  }
  return {after, std::nullopt};
}

}  // namespace quorvex::server
