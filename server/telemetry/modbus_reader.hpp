// One Modbus TCP meter, read with libmodbus: connects, sends the planned reads
// (function codes 3 and 4 only: this server never writes to a device) and
// decodes the answer. Blocking; it runs on the source's poller thread or in
// the admin command, never on the HTTP threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "telemetry/low_descriptor.hpp"
#include "telemetry/register_decoding.hpp"
#include "telemetry/request_plan.hpp"
#include "telemetry/sample_store.hpp"
#include "telemetry/telemetry_config.hpp"

struct _modbus;

namespace quorvex::server::telemetry {

// How one poll went.
enum class PollOutcome {
  sample,     // every point read and plausible
  bad_value,  // read, but a value is NaN, infinite or impossible: not stored
  exception,  // the device answered with a Modbus exception
  refused,    // no connection
  timeout,    // no (complete) answer in time
  lost,       // the connection broke
  malformed,  // an answer that is not the one asked for
};
std::string_view outcome_kind(PollOutcome outcome);  // for the communication log
bool reached_device(PollOutcome outcome);

struct PointReading {
  const RegisterPoint* point = nullptr;
  std::vector<std::uint16_t> registers;
  Decoded decoded;
};

struct PollResult {
  PollOutcome outcome = PollOutcome::refused;
  std::string detail;  // one line: what failed, or empty
  std::chrono::microseconds round_trip{0};
  std::vector<PointReading> readings;  // the points read (all of them when the reads succeeded)
  Readings values{};                   // set for PollOutcome::sample
  bool connected_now = false;          // this poll opened the connection
};

// The Modbus exception's name: "illegal data address", …
std::string exception_name(int code);

class ModbusReader {
 public:
  explicit ModbusReader(const ModbusTcpSource& meter);
  ~ModbusReader();
  ModbusReader(const ModbusReader&) = delete;
  ModbusReader& operator=(const ModbusReader&) = delete;

  // Connects when needed and reads every point once.
  PollResult poll();
  // From another thread: makes a blocked poll() return at once (shutdown).
  void interrupt();

 private:
  bool connect(PollResult& result);
  void close_connection();
  // Bytes received on the connection and not read yet.
  int unread_bytes();

  const ModbusTcpSource& meter_;
  const std::vector<ReadRequest> reads_;
  _modbus* context_ = nullptr;
  LowDescriptor descriptor_;  // the number every connection of this reader is put on
  std::mutex socket_mutex_;   // guards socket_ against interrupt()
  int socket_ = -1;
};

}  // namespace quorvex::server::telemetry
