// What the fake has seen, for tests to check what the proxy forwarded:
// the last request (GET /__last_request), the recent ones in order
// (GET /__requests) and stream counters (GET /__stats).
#pragma once

#include <deque>
#include <mutex>

#include <nlohmann/json.hpp>
#include "http/http_message.hpp"

namespace fake_upstream {

class RequestRecord {
 public:
  void remember(const quorvex::server::Request& req);
  nlohmann::json last_request() const;
  nlohmann::json recent_requests() const;  // oldest first, at most kRecentLimit

  void stream_started();
  void stream_completed();
  void stream_aborted();  // the reader went away before the end
  nlohmann::json stats() const;

  void reset();

 private:
  static constexpr std::size_t kRecentLimit = 64;

  mutable std::mutex mutex_;
  nlohmann::json last_ = nullptr;
  std::deque<nlohmann::json> recent_;
  long requests_ = 0, started_ = 0, completed_ = 0, aborted_ = 0;
};

}  // namespace fake_upstream
