/*
 * Polls one meter on a thread of its own, stores good readings and reports outcomes to the status
 * object and the log. run() sets the pace and counts failures, poll_once() takes a single reading,
 * and next_attempt_after() turns the count into a wait. mutex_ guards the stop flag and is
 * released during a poll, so the destructor can set the flag meanwhile.
 */
#include "telemetry/modbus_poller.hpp"

#include <algorithm>

namespace quorvex::server::telemetry {
namespace {

std::int64_t unix_ms(Clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

}  // namespace

std::chrono::milliseconds next_attempt_after(std::chrono::milliseconds interval, int failures) {
  if (failures <= 0) return interval;
  // The cap is at least the interval, so backing off cannot make a slowly polled source be asked
  // more often.
  const std::chrono::milliseconds cap = std::max<std::chrono::milliseconds>(kMaxBackOff, interval);
  std::chrono::milliseconds wait = interval;
  // With a 10 s interval, 1, 2 and 3 failures give 10, 20 and 40 s, as far as the cap allows.
  // Stopping at the cap also keeps a large count from overflowing.
  for (int i = 1; i < failures && wait < cap; ++i) wait *= 2;
  return std::min(wait, cap);
}

ModbusPoller::ModbusPoller(const SourceConfig& source, SampleStore& store, SourceStatus& status,
                           std::ostream& log, std::mutex& log_mutex, SampleStored stored,
                           MayPoll may_poll)
    : source_(source),
      meter_(std::get<ModbusTcpSource>(source.link)),
      store_(store),
      status_(status),
      log_(log),
      log_mutex_(log_mutex),
      stored_(std::move(stored)),
      may_poll_(std::move(may_poll)),
      reader_(meter_),
      thread_([this] { run(); }) {}

ModbusPoller::~ModbusPoller() {
  {
    // Setting the flag under the mutex keeps run() from missing the wake-up between its check and
    // its wait.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  reader_.interrupt();
  thread_.join();
}

void ModbusPoller::write_log(std::string_view kind, const std::string& detail) {
  std::lock_guard lock(log_mutex_);
  log_ << "telemetry: " << source_.id << ": " << kind << ": " << detail << std::endl;
}

bool ModbusPoller::poll_once() {
  const PollResult result = reader_.poll();
  const Clock::time_point now = Clock::now();
  if (result.connected_now) {
    const std::string where = meter_.host + ":" + std::to_string(meter_.port);
    if (status_.record_connected(now, where)) write_log("connected", where);
  }
  if (result.outcome == PollOutcome::sample) {
    Sample sample;
    sample.source = source_.id;
    sample.at_ms = unix_ms(now);
    sample.values = result.values;
    // The sample is stored before record_sample() and stored_ hear of it. A failed add returns
    // false, so it lengthens the wait like a failed poll.
    try {
      store_.add(sample);
    } catch (const std::exception& error) {
      // The reading was good; the database was not. The source stays as it
      // was and the next poll tries again.
      write_log("storage", error.what());
      return false;
    }
    if (status_.record_sample(now, result.round_trip)) write_log("recovered", "good sample again");
    if (stored_) stored_(sample);
    return true;
  }
  const std::string_view kind = outcome_kind(result.outcome);
  const bool logged =
      reached_device(result.outcome)
          ? status_.record_device_failure(now, kind, result.detail, result.round_trip)
          : status_.record_link_failure(now, kind, result.detail);
  if (logged) write_log(kind, result.detail);
  return false;
}

void ModbusPoller::run() {
  const std::chrono::milliseconds interval = std::chrono::seconds(source_.poll_seconds);
  int failures = 0;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    // Taken before the poll, so with a 10 s interval a good poll of 3 s leaves a wait of 7 s.
    const auto started = std::chrono::steady_clock::now();
    if (may_poll_ && !may_poll_()) {
      failures = 0;  // another server polls; this one waits its turn
    } else {
      failures = poll_once() ? 0 : failures + 1;
    }
    lock.lock();
    // Polls keep their rhythm: the next one is due an interval after this one began.
    wake_.wait_until(lock, started + next_attempt_after(interval, failures),
                     [this] { return stopping_; });
  }
}

}  // namespace quorvex::server::telemetry
