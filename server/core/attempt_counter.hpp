// Attempt limits (log-in guesses, reset requests, registrations) as the
// account service sees them: per key under one policy (see AttemptLimiter).
// One server keeps them in memory; several servers on one PostgreSQL database
// share them there, so that a limit counts across all of them.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "core/attempt_limiter.hpp"

namespace quorvex::server {

class AttemptCounter {
 public:
  virtual ~AttemptCounter() = default;
  // How long the key must still wait; zero: go ahead.
  virtual std::chrono::seconds wait_before_next(const std::string& key) = 0;
  virtual void record_failure(const std::string& key) = 0;
  // Every attempt counts: records it and answers zero, or answers the wait.
  virtual std::chrono::seconds admit(const std::string& key) = 0;
  virtual bool has_recent_failures(const std::string& key) = 0;
  virtual void forget(const std::string& key) = 0;
};

// Makes the counters; `scope` names one limit ("login per account", …) so
// that limits sharing a store keep apart.
class LimitStore {
 public:
  virtual ~LimitStore() = default;
  virtual std::unique_ptr<AttemptCounter> attempt_counter(const std::string& scope,
                                                          const AttemptPolicy& policy) = 0;
};

// Counters in this process's memory (they start empty after a restart).
class MemoryLimitStore final : public LimitStore {
 public:
  std::unique_ptr<AttemptCounter> attempt_counter(const std::string& scope,
                                                  const AttemptPolicy& policy) override;
};

}  // namespace quorvex::server
