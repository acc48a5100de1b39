// Drives many provider transfers at once from one thread with libcurl's multi
// interface, so an open stream costs a socket and some memory, never a thread.
// Certificate checks and HTTPS_PROXY / NO_PROXY work as for any libcurl call.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "proxy/upstream_transfer.hpp"

namespace quorvex::server {

class UpstreamDriver {
 public:
  UpstreamDriver();
  ~UpstreamDriver();  // ends open transfers (each reports `stopped`) and joins
  UpstreamDriver(const UpstreamDriver&) = delete;
  UpstreamDriver& operator=(const UpstreamDriver&) = delete;

  using Done = std::function<void(const UpstreamResult&)>;

  // Starts `post`. Its callbacks and then `done` (exactly once) run on the
  // driver's thread; keep_going is asked at least every 250 ms.
  void start(const UpstreamPost& post, const UpstreamCallbacks& callbacks, Done done);

  std::size_t open() const;

 private:
  struct Job {
    UpstreamTransfer transfer;
    Done done;
  };
  void run();

  CURLM* multi_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Job>> incoming_;
  std::vector<std::unique_ptr<Job>> running_;
  std::size_t open_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quorvex::server
