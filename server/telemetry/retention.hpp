// Deletes samples older than the retention period, on a thread of its own:
// once at start and then every `period`, so no request ever waits for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "telemetry/sample_store.hpp"

namespace quorvex::server::telemetry {

inline constexpr std::chrono::hours kRetentionCheckPeriod{1};

class RetentionCleaner {
 public:
  using Now = std::function<std::chrono::system_clock::time_point()>;

  RetentionCleaner(
      SampleStore& store, int retention_days,
      std::chrono::milliseconds period = kRetentionCheckPeriod,
      Now now = [] { return std::chrono::system_clock::now(); });
  ~RetentionCleaner();
  RetentionCleaner(const RetentionCleaner&) = delete;
  RetentionCleaner& operator=(const RetentionCleaner&) = delete;

  // One pass now, on the caller's thread; returns the samples deleted.
  std::int64_t clean_now();
  // Waits until the background thread has finished `passes` passes in all.
  void wait_for_passes(int passes);

 private:
  void run();

  SampleStore& store_;
  const std::chrono::hours retention_;
  const std::chrono::milliseconds period_;
  const Now now_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  int passes_ = 0;
  std::thread thread_;
};

}  // namespace quorvex::server::telemetry
