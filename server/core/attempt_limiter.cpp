/*
 * Counts failures per key and turns the count into a time before which the key may not try again.
 * The public methods take the mutex and then use the _locked helpers, which expect it to be held
 * already. Callers pass in the time, so the limiter never reads a clock itself.
 */
#include "core/attempt_limiter.hpp"

#include <algorithm>

namespace quorvex::server {

std::chrono::seconds wait_after_failures(const AttemptPolicy& policy, int failures) {
  const int beyond = failures - policy.free_failures;
  if (beyond <= 0) return std::chrono::seconds(0);
  auto wait = policy.first_wait;
  // Stops doubling at the ceiling, so a huge failure count cannot overflow. With the default
  // policy failure 6 waits 1 s, failure 7 waits 2 s, failure 8 waits 4 s, and failure 16 would
  // reach 1024 s but is cut to 900 s.
  for (int i = 1; i < beyond && wait < policy.longest_wait; ++i) wait *= 2;
  return std::min(wait, policy.longest_wait);
}

AttemptLimiter::AttemptLimiter(AttemptPolicy policy) : policy_(policy) {}

std::chrono::seconds AttemptLimiter::wait_before_next(const std::string& key,
                                                      Clock::time_point now) {
  std::lock_guard lock(mutex_);
  return wait_locked(key, now);
}

std::chrono::seconds AttemptLimiter::admit(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (const auto wait = wait_locked(key, now); wait.count() > 0) return wait;
  record_locked(key, now);
  return std::chrono::seconds(0);
}

std::chrono::seconds AttemptLimiter::wait_locked(const std::string& key, Clock::time_point now) {
  const auto found = entries_.find(key);
  if (found == entries_.end() || found->second.next_allowed <= now) {
    return std::chrono::seconds(0);
  }
  // Round up, so that a client waiting the answered time is let through.
  return std::chrono::ceil<std::chrono::seconds>(found->second.next_allowed - now);
}

void AttemptLimiter::record_failure(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  record_locked(key, now);
}

void AttemptLimiter::record_locked(const std::string& key, Clock::time_point now) {
  // Sweep before taking the reference below: a new entry still has default time points, and the
  // sweep could erase it.
  if (entries_.size() >= sweep_at_) drop_stale(now);
  Entry& entry = entries_[key];
  // A key that was quiet for longer than the window starts again at zero.
  if (entry.failures > 0 && now - entry.last_failure > policy_.window) entry = Entry{};
  entry.failures += 1;
  entry.last_failure = now;
  const auto wait = wait_after_failures(policy_, entry.failures);
  if (wait.count() > 0) entry.next_allowed = now + wait;
}

bool AttemptLimiter::has_recent_failures(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(key);
  return found != entries_.end() && found->second.failures > 0 &&
         now - found->second.last_failure <= policy_.window;
}

void AttemptLimiter::forget(const std::string& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

void AttemptLimiter::drop_stale(Clock::time_point now) {
  std::erase_if(entries_, [&](const auto& item) {
    return now - item.second.last_failure > policy_.window && item.second.next_allowed <= now;
  });
  // Never sweep on every call when most entries are live.
  sweep_at_ = std::max<std::size_t>(10000, entries_.size() * 2);
}

}  // namespace quorvex::server
