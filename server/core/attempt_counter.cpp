/*
 * Adapts the in-memory limiter to the counter interface by passing the steady clock's current time
 * to the calls that need one. Locking is left to the limiter, which takes its own mutex.
 */
#include "core/attempt_counter.hpp"

namespace quorvex::server {
namespace {

class MemoryAttemptCounter final : public AttemptCounter {
 public:
  explicit MemoryAttemptCounter(const AttemptPolicy& policy) : limiter_(policy) {}
  std::chrono::seconds wait_before_next(const std::string& key) override {
    return limiter_.wait_before_next(key, AttemptLimiter::Clock::now());
  }
  void record_failure(const std::string& key) override {
    limiter_.record_failure(key, AttemptLimiter::Clock::now());
  }
  std::chrono::seconds admit(const std::string& key) override {
    return limiter_.admit(key, AttemptLimiter::Clock::now());
  }
  bool has_recent_failures(const std::string& key) override {
    return limiter_.has_recent_failures(key, AttemptLimiter::Clock::now());
  }
  void forget(const std::string& key) override { limiter_.forget(key); }

 private:
  AttemptLimiter limiter_;
};

}  // namespace

// The scope goes unused: each call builds a counter with its own limiter, so equal keys under two
// limits never meet.
std::unique_ptr<AttemptCounter> MemoryLimitStore::attempt_counter(const std::string&,
                                                                  const AttemptPolicy& policy) {
  return std::make_unique<MemoryAttemptCounter>(policy);
}

}  // namespace quorvex::server
