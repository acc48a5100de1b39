// What the polling tests share: the six-point meter map (shared with the
// telemetry benchmark), and a log stream the tests can wait on line by line.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

#include "six_point_meter.hpp"

namespace quorvex::server::telemetry {

// A std::ostream whose lines a test can wait for (each std::endl wakes it).
class WatchedLog : private std::streambuf, public std::ostream {
 public:
  WatchedLog() : std::ostream(this) {}

  // Waits until the log holds `text`; false after `limit`.
  bool wait_for(const std::string& text, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return text_.find(text) != std::string::npos; });
  }
  // Waits until `text` appears `count` times.
  bool wait_for_count(const std::string& text, int count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      int seen = 0;
      for (auto at = text_.find(text); at != std::string::npos; at = text_.find(text, at + 1))
        ++seen;
      return seen >= count;
    });
  }
  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }
  std::mutex& writer_mutex() { return writer_mutex_; }

 private:
  int overflow(int c) override {
    if (c != std::streambuf::traits_type::eof()) {
      std::lock_guard lock(mutex_);
      text_.push_back(static_cast<char>(c));
    }
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard lock(mutex_);
    text_.append(s, static_cast<std::size_t>(n));
    return n;
  }
  int sync() override {
    changed_.notify_all();
    return 0;
  }

  std::mutex writer_mutex_;  // what the poller holds while writing a line
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string text_;
};

}  // namespace quorvex::server::telemetry
