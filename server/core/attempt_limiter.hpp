// Slows down guessing. Each key (an account at an address, or an address) may
// fail a few times freely; after that every further failure doubles the wait
// before the key may try again, up to a ceiling. Failures are forgotten once
// the key has been quiet for the window. Kept in memory: a restart forgets them.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace quorvex::server {

struct AttemptPolicy {
  int free_failures = 5;
  std::chrono::seconds first_wait{1};
  std::chrono::seconds longest_wait{std::chrono::minutes(15)};
  std::chrono::seconds window{std::chrono::minutes(15)};
};

// The wait a key has earned after `failures` failures within the window.
std::chrono::seconds wait_after_failures(const AttemptPolicy& policy, int failures);

class AttemptLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  explicit AttemptLimiter(AttemptPolicy policy);

  // How long the key must still wait before its next attempt; zero: go ahead.
  std::chrono::seconds wait_before_next(const std::string& key, Clock::time_point now);
  void record_failure(const std::string& key, Clock::time_point now);
  // For limits where every attempt counts: records the attempt and answers zero,
  // or answers the wait (recording nothing) — in one step, so that a burst of
  // parallel attempts cannot all pass the check before any is counted.
  std::chrono::seconds admit(const std::string& key, Clock::time_point now);
  // Whether the key failed within the window (whether or not it must wait).
  bool has_recent_failures(const std::string& key, Clock::time_point now);
  void forget(const std::string& key);

 private:
  struct Entry {
    int failures = 0;
    Clock::time_point last_failure;
    Clock::time_point next_allowed;
  };
  std::chrono::seconds wait_locked(const std::string& key, Clock::time_point now);
  void record_locked(const std::string& key, Clock::time_point now);
  void drop_stale(Clock::time_point now);

  AttemptPolicy policy_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::size_t sweep_at_ = 10000;
};

}  // namespace quorvex::server
