// Stores samples in batches on a thread of its own, for sources that deliver
// many messages (MQTT): whatever arrived while the last batch was being
// written goes into the next, in one transaction. A sample is acknowledged
// (its `Stored` callback runs, on the writer's thread) only once the
// transaction holding it has committed. A batch that fails is kept and tried
// again after a back-off; the store ignores a sample it already holds, so a
// retried batch stores nothing twice. The callers never wait for the
// database: when the queue is full a sample is refused at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "telemetry/sample_store.hpp"

namespace quorvex::server::telemetry {

// Samples in one transaction at most.
inline constexpr std::size_t kMaxBatchSamples = 5000;
// Samples waiting for the database at most (10 s of 30,000 messages a
// second); beyond it a new sample is refused, never a queued one dropped.
inline constexpr std::size_t kMaxQueuedSamples = 300'000;
// The wait before a failed batch is tried again, doubling up to the longest.
inline constexpr std::chrono::milliseconds kFirstStoreRetry{100};
inline constexpr std::chrono::milliseconds kLongestStoreRetry{5000};

class SampleWriter {
 public:
  using Stored = std::function<void(const Sample&)>;

  // Failures are logged to `log` ("telemetry: storage: …") under `log_mutex`.
  SampleWriter(SampleStore& store, std::ostream& log, std::mutex& log_mutex);
  // Stores what is still queued (one attempt if the store is failing), then stops.
  ~SampleWriter();
  SampleWriter(const SampleWriter&) = delete;
  SampleWriter& operator=(const SampleWriter&) = delete;

  // Queues the sample; `stored` (which must outlive it, or be forgotten) is
  // called once it is committed. False, at once, when the queue is full.
  bool submit(Sample sample, const Stored* stored);
  // No acknowledgement reaches `stored` after this returns (its samples are
  // still stored): for a caller that goes away.
  void forget(const Stored* stored);

  // Samples committed and batches that failed, since the start.
  std::int64_t committed() const;
  std::int64_t failed_batches() const;

 private:
  struct Entry {
    Sample sample;
    const Stored* stored;
  };
  void run();
  // Writes one batch; false (logged) when the store refused it. `last_try`:
  // the writer is stopping, and the batch is given up if this fails.
  bool write(const std::vector<Sample>& samples, std::chrono::milliseconds next_try, bool last_try);

  SampleStore& store_;
  std::ostream& log_;
  std::mutex& log_mutex_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;     // work queued, or stopping
  std::condition_variable settled_;  // no batch in flight
  std::deque<Entry> queue_;
  bool in_flight_ = false;
  bool stopping_ = false;
  std::int64_t committed_ = 0;
  std::int64_t failed_batches_ = 0;
  std::thread thread_;
};

}  // namespace quorvex::server::telemetry
