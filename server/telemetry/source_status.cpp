/*
 * Keeps a source's latest outcome as two flags, link_up_ and failing_, beside the last good time,
 * the last error and a short event log. The record_ calls change these under one mutex and tell
 * the caller whether an event was logged. The readers work out the state from the same fields for
 * the time they are given, so a source stops being online without a further call.
 */
#include "telemetry/source_status.hpp"

namespace quorvex::server::telemetry {

std::string_view state_name(SourceState state) {
  switch (state) {
    case SourceState::online:
      return "online";
    case SourceState::stale:
      return "stale";
    case SourceState::offline:
      return "offline";
  }
  return "offline";
}

SourceStatus::SourceStatus(std::chrono::seconds interval) : interval_(interval) {}

void SourceStatus::log(Clock::time_point at, std::string_view kind, const std::string& detail) {
  log_.push_back({at, std::string(kind), detail});
  while (log_.size() > kCommunicationLogSize) log_.pop_front();
}

bool SourceStatus::record_sample(Clock::time_point at, std::chrono::microseconds round_trip) {
  std::lock_guard lock(mutex_);
  const bool recovered = failing_;
  if (recovered) log(at, "recovered", "good sample again");
  last_good_ = at;
  round_trip_ = round_trip;
  link_up_ = true;
  failing_ = false;
  return recovered;
}

bool SourceStatus::record_link_failure(Clock::time_point at, std::string_view kind,
                                       const std::string& detail) {
  std::lock_guard lock(mutex_);
  // A source that keeps failing the same way logs it once, not every poll.
  const bool repeated = failing_ && !link_up_ && last_error_ == detail;
  last_error_ = detail;
  link_up_ = false;
  failing_ = true;
  if (!repeated) log(at, kind, detail);
  return !repeated;
}

bool SourceStatus::record_device_failure(Clock::time_point at, std::string_view kind,
                                         const std::string& detail,
                                         std::chrono::microseconds round_trip) {
  std::lock_guard lock(mutex_);
  // Compared before the fields are overwritten below. It differs from the link case in link_up_:
  // the same text after a link failure is a new event.
  const bool repeated = failing_ && link_up_ && last_error_ == detail;
  last_error_ = detail;
  round_trip_ = round_trip;
  link_up_ = true;
  failing_ = true;
  if (!repeated) log(at, kind, detail);
  return !repeated;
}

// Leaves both flags alone, so a reconnect does not make the source online, and the same failure
// after it still counts as repeated.
bool SourceStatus::record_connected(Clock::time_point at, const std::string& detail) {
  std::lock_guard lock(mutex_);
  log(at, "connected", detail);
  return true;
}

SourceState SourceStatus::state_locked(Clock::time_point now) const {
  // With an interval of 10 s, a last good sample 29 s old still means online and one 30 s old does
  // not; failures within that time do not change it.
  if (last_good_ && now - *last_good_ < kStaleAfterIntervals * interval_)
    return SourceState::online;
  return link_up_ ? SourceState::stale : SourceState::offline;
}

SourceState SourceStatus::state(Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  return state_locked(now);
}

StatusSnapshot SourceStatus::snapshot(Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  return {state_locked(now), last_good_, last_error_, round_trip_, {log_.begin(), log_.end()}};
}

}  // namespace quorvex::server::telemetry
