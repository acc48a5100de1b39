/*
 * Runs a background loop that deletes old samples, counts the pass and sleeps until the next
 * period or a stop. mutex_ guards stopping_ and passes_, and changed_ signals both.
 */
#include "telemetry/retention.hpp"

#include <iostream>

namespace quorvex::server::telemetry {

RetentionCleaner::RetentionCleaner(SampleStore& store, int retention_days,
                                   std::chrono::milliseconds period, Now now)
    : store_(store),
      retention_(std::chrono::hours(24) * retention_days),
      period_(period),
      now_(std::move(now)),
      thread_([this] { run(); }) {}

RetentionCleaner::~RetentionCleaner() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

std::int64_t RetentionCleaner::clean_now() {
  const auto cutoff = now_() - retention_;
  const auto cutoff_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(cutoff.time_since_epoch()).count();
  return store_.delete_before(cutoff_ms);
}

void RetentionCleaner::wait_for_passes(int passes) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return passes_ >= passes; });
}

void RetentionCleaner::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // Unlocked during the delete, so a slow database does not block those waiting for mutex_.
    lock.unlock();
    try {
      clean_now();
    } catch (const std::exception& error) {
      // A busy or failing database is tried again next period.
      std::cerr << "telemetry: deleting old samples failed: " << error.what() << std::endl;
    }
    lock.lock();
    // Failed passes count too, so wait_for_passes() does not hang on an error.
    ++passes_;
    changed_.notify_all();
    changed_.wait_for(lock, period_, [this] { return stopping_; });
  }
}

}  // namespace quorvex::server::telemetry
