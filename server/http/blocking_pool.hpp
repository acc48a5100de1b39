// A fixed set of threads for work that blocks: password hashing, database
// calls, a speech upload waiting on its provider. The I/O threads hand such
// work over and go on serving other connections. The queue is bounded, so a
// flood is refused at once (the caller answers 503) instead of piling up.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvex::server {

class BlockingPool {
 public:
  BlockingPool(std::string name, std::size_t threads, std::size_t max_queued);
  ~BlockingPool();  // runs what is queued, then joins
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // False when the queue is full or the pool has stopped; `job` is then not run.
  bool try_post(std::function<void()> job);
  void stop();

  const std::string& name() const { return name_; }
  std::size_t queued() const;

 private:
  void work();

  const std::string name_;
  const std::size_t max_queued_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace quorvex::server
