// Many slow streams held open at once by one client process: each its own
// connection (spread over loopback source addresses, as many clients would
// be), reading events as they come, driven by Asio on two threads.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quorvex::bench {

class HeldStreams {
 public:
  // `request_for(n)` is the whole HTTP request the n-th stream sends.
  HeldStreams(int port, std::function<std::string(int)> request_for);
  ~HeldStreams();  // hangs up every stream

  // Opens `count` more streams; returns once each has sent its request.
  void open(int count);
  int open_count() const { return static_cast<int>(streams_.size()); }
  // Streams that received their answer head and at least one event.
  int delivering() const;
  // Streams that ended (refused, cut off, or failed to connect).
  int ended() const;
  // How many ended for each reason.
  std::map<std::string, int> end_reasons() const;

  struct Stream;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<std::shared_ptr<Stream>> streams_;
};

}  // namespace quorvex::bench
