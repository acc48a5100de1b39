// Live updates for the stream route: a new sample or a change of a source's
// state goes to everyone following that source, and a heartbeat to everyone.
// Listeners are called on the thread that publishes (a poller, the watcher);
// they must not block (the stream route only queues bytes).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace quorvex::server::telemetry {

struct TelemetryEvent {
  enum class Kind { sample, state, heartbeat } kind = Kind::heartbeat;
  std::string source;  // empty for a heartbeat
  std::string json;    // the event's data (one line)
};

class TelemetryHub {
 public:
  using Listener = std::function<void(const TelemetryEvent&)>;

  // Follows `source`; returns the id that unsubscribe() takes.
  std::int64_t subscribe(const std::string& source, Listener listener);
  void unsubscribe(std::int64_t id);
  // To the followers of event.source, or to all for a heartbeat.
  void publish(const TelemetryEvent& event);
  std::size_t followers() const;

 private:
  struct Follower {
    std::string source;
    Listener listener;
  };
  mutable std::mutex mutex_;
  std::int64_t next_id_ = 1;
  std::map<std::int64_t, Follower> followers_;
};

}  // namespace quorvex::server::telemetry
