/*
 * Moves samples from the threads that submit them to one writer thread, which hands them to the
 * store in batches. mutex_ guards the queue, flags and counters but is released while the store
 * writes and the callbacks run, so a slow database does not hold up submit(). A batch taken off
 * the queue is committed and acknowledged, put back at the front for another try, or given up once
 * the writer is stopping. in_flight_ marks the time between taking a batch and settling it.
 */
#include "telemetry/sample_writer.hpp"

#include <algorithm>
#include <iterator>

namespace quorvex::server::telemetry {

// thread_ is the last member, so the mutex, queue and flags are already built when run() starts
// using them; keep it last.
SampleWriter::SampleWriter(SampleStore& store, std::ostream& log, std::mutex& log_mutex)
    : store_(store), log_(log), log_mutex_(log_mutex), thread_([this] { run(); }) {}

SampleWriter::~SampleWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool SampleWriter::submit(Sample sample, const Stored* stored) {
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= kMaxQueuedSamples) return false;
    queue_.push_back({std::move(sample), stored});
  }
  wake_.notify_one();
  return true;
}

// Not to be called from a Stored callback: in_flight_ stays true until that callback returns, so
// the wait would never end.
void SampleWriter::forget(const Stored* stored) {
  std::unique_lock lock(mutex_);
  // The batch in flight holds its own copies of the callbacks; once it has
  // settled, only the queue does.
  settled_.wait(lock, [this] { return !in_flight_; });
  for (Entry& entry : queue_) {
    if (entry.stored == stored) entry.stored = nullptr;
  }
}

std::int64_t SampleWriter::committed() const {
  std::lock_guard lock(mutex_);
  return committed_;
}

std::int64_t SampleWriter::failed_batches() const {
  std::lock_guard lock(mutex_);
  return failed_batches_;
}

bool SampleWriter::write(const std::vector<Sample>& samples, std::chrono::milliseconds next_try,
                         bool last_try) {
  try {
    store_.add_batch(samples);
    return true;
  } catch (const std::exception& error) {
    std::lock_guard lock(log_mutex_);
    log_ << "telemetry: storage: " << error.what() << " (" << samples.size() << " samples kept, "
         << (last_try ? std::string("not stored: the server is stopping")
                      : "tried again in " + std::to_string(next_try.count()) + " ms")
         << ")" << std::endl;
    return false;
  }
}

void SampleWriter::run() {
  auto retry = kFirstStoreRetry;
  std::vector<Sample> samples;
  std::vector<const Stored*> acknowledgements;
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping with nothing left
    // Everything that arrived during the last write, up to a batch.
    const auto count = static_cast<std::ptrdiff_t>(std::min(queue_.size(), kMaxBatchSamples));
    samples.clear();
    acknowledgements.clear();
    for (auto entry = queue_.begin(); entry != queue_.begin() + count; ++entry) {
      samples.push_back(std::move(entry->sample));
      acknowledgements.push_back(entry->stored);
    }
    queue_.erase(queue_.begin(), queue_.begin() + count);
    in_flight_ = true;
    // Copied under the lock so that the log line and the choice below agree. If stopping starts
    // during a failed write, the batch goes back, the back-off ends at once and the next round
    // makes the last try.
    const bool stopping = stopping_;
    lock.unlock();

    const bool committed = write(samples, retry, stopping);
    if (committed) {
      for (std::size_t i = 0; i < samples.size(); ++i) {
        if (acknowledgements[i]) (*acknowledgements[i])(samples[i]);
      }
    }

    lock.lock();
    in_flight_ = false;
    if (committed) {
      committed_ += count;
      retry = kFirstStoreRetry;
      settled_.notify_all();
      continue;
    }
    ++failed_batches_;
    if (stopping) {
      queue_.clear();  // logged as not stored; nothing was acknowledged
      settled_.notify_all();
      return;
    }
    // Back to the front, in their order, for the next try.
    std::vector<Entry> kept;
    kept.reserve(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      kept.push_back({std::move(samples[i]), acknowledgements[i]});
    }
    queue_.insert(queue_.begin(), std::make_move_iterator(kept.begin()),
                  std::make_move_iterator(kept.end()));
    settled_.notify_all();
    // New samples do not cut this wait short, only stopping does. The waits run 100, 200, 400,
    // 800, 1600, 3200 and then 5000 ms, as 6400 is over the limit.
    wake_.wait_for(lock, retry, [this] { return stopping_; });
    retry = std::min(retry * 2, kLongestStoreRetry);
  }
}

}  // namespace quorvex::server::telemetry
