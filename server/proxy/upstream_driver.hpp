// Drives many provider transfers at once from one thread with libcurl's multi
// interface, so an open stream costs a socket and some memory, never a thread.
// The thread waits in epoll on the sockets libcurl names and works only on the
// transfers whose socket or timer fired.
// Certificate checks and HTTPS_PROXY / NO_PROXY work as for any libcurl call.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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
  void wake() const;
  void finish(std::vector<std::unique_ptr<Job>>::iterator it, CURLcode code);
  void finish_completed();
  void end_unwanted();
  static int on_socket(CURL* easy, curl_socket_t socket, int what, void* user, void* socket_data);
  static int on_timer(CURLM* multi, long timeout_ms, void* user);

  CURLM* multi_ = nullptr;
  int epoll_ = -1;
  int wake_ = -1;  // an eventfd: start() and the destructor wake the thread
  std::optional<std::chrono::steady_clock::time_point> timer_;  // when libcurl wants a call
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Job>> incoming_;
  std::vector<std::unique_ptr<Job>> running_;
  std::size_t open_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quorvex::server
