// What the server knows about one source right now: its state, its last good
// sample, its last error, the round-trip time of its last exchange and a log
// of its last communication events. Written by the source's poller or
// subscriber, read by the API; every member function is thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::server::telemetry {

// Events kept per source (the oldest goes first).
inline constexpr std::size_t kCommunicationLogSize = 100;
// A source whose newest good sample is older than this many intervals is no
// longer online.
inline constexpr int kStaleAfterIntervals = 3;

// online: a good sample within the last three intervals. Otherwise offline
// when the last exchange failed to reach the device (refused, timed out,
// dropped, garbled) or none ever did, and stale when the device answers but
// gives no usable sample (exceptions, impossible values).
enum class SourceState { online, stale, offline };
std::string_view state_name(SourceState state);

using Clock = std::chrono::system_clock;

struct CommunicationEvent {
  Clock::time_point at;
  std::string kind;    // "connected", "lost", "exception", "recovered", "bad value", …
  std::string detail;  // one line, never a credential
};

struct StatusSnapshot {
  SourceState state = SourceState::offline;
  std::optional<Clock::time_point> last_good_sample;
  std::string last_error;
  std::optional<std::chrono::microseconds> round_trip;
  std::vector<CommunicationEvent> log;  // oldest first
};

class SourceStatus {
 public:
  explicit SourceStatus(std::chrono::seconds interval);

  // Each record_ call returns true when it added an event to the log (a
  // failure repeated word for word is logged once), so the caller writes the
  // same line to the server's log.
  //
  // A good sample was read; the first after a failure logs "recovered".
  bool record_sample(Clock::time_point at, std::chrono::microseconds round_trip);
  // The device could not be reached or its answer could not be read:
  // `kind` is "refused", "timeout", "lost", "malformed frame", …
  bool record_link_failure(Clock::time_point at, std::string_view kind, const std::string& detail);
  // The device answered but gave no usable sample ("exception", "bad value").
  bool record_device_failure(Clock::time_point at, std::string_view kind, const std::string& detail,
                             std::chrono::microseconds round_trip);
  // A connection was (re)established.
  bool record_connected(Clock::time_point at, const std::string& detail);

  StatusSnapshot snapshot(Clock::time_point now) const;
  SourceState state(Clock::time_point now) const;

 private:
  void log(Clock::time_point at, std::string_view kind, const std::string& detail);
  SourceState state_locked(Clock::time_point now) const;

  const std::chrono::seconds interval_;
  mutable std::mutex mutex_;
  std::optional<Clock::time_point> last_good_;
  std::string last_error_;
  std::optional<std::chrono::microseconds> round_trip_;
  bool link_up_ = false;  // the last exchange reached the device
  bool failing_ = false;  // the last exchange gave no sample
  std::deque<CommunicationEvent> log_;
};

}  // namespace quorvex::server::telemetry
