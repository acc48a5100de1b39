// Polls one Modbus TCP source on a thread of its own: reads every interval,
// stores good samples, keeps the source's status, and after a failure waits
// a back-off that doubles up to a minute. A thread per source keeps a stalled
// meter from delaying any other; the HTTP threads never wait for a meter.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>

#include "telemetry/modbus_reader.hpp"
#include "telemetry/sample_store.hpp"
#include "telemetry/source_status.hpp"
#include "telemetry/telemetry_config.hpp"

namespace quorvex::server::telemetry {

// The longest wait between attempts at a failing source (unless its own
// interval is longer).
inline constexpr std::chrono::seconds kMaxBackOff{60};

// The wait before the next attempt after `failures` failures in a row
// (0: the interval itself).
std::chrono::milliseconds next_attempt_after(std::chrono::milliseconds interval, int failures);

class ModbusPoller {
 public:
  using SampleStored = std::function<void(const Sample&)>;
  // Asked before each poll: false while another server polls this source
  // (the poller then asks again an interval later). None: always this server.
  using MayPoll = std::function<bool()>;

  // `log` receives one line per communication event (never a credential);
  // `stored` is called after each stored sample. Starts polling at once.
  ModbusPoller(const SourceConfig& source, SampleStore& store, SourceStatus& status,
               std::ostream& log, std::mutex& log_mutex, SampleStored stored = {},
               MayPoll may_poll = {});
  ~ModbusPoller();
  ModbusPoller(const ModbusPoller&) = delete;
  ModbusPoller& operator=(const ModbusPoller&) = delete;

 private:
  void run();
  // One attempt; true when it gave a stored sample.
  bool poll_once();
  void write_log(std::string_view kind, const std::string& detail);

  const SourceConfig& source_;
  const ModbusTcpSource& meter_;
  SampleStore& store_;
  SourceStatus& status_;
  std::ostream& log_;
  std::mutex& log_mutex_;
  SampleStored stored_;
  MayPoll may_poll_;
  ModbusReader reader_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quorvex::server::telemetry
