#include "telemetry/modbus_reader.hpp"

#include "telemetry/tcp_connect.hpp"

#include <modbus.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace quorvex::server::telemetry {
namespace {

// libmodbus's own wait between the bytes of one answer, kept as the longest.
constexpr std::uint32_t kLongestByteWaitUs = 500'000;

std::string table_name(RegisterTable table) {
  return table == RegisterTable::holding ? "holding" : "input";
}

std::string describe(const ReadRequest& read) {
  return table_name(read.table) + " registers " + std::to_string(read.address) + "-" +
         std::to_string(read.address + read.count - 1);
}

bool is_exception(int error) { return error >= EMBXILFUN && error <= EMBXGTAR; }

bool is_malformed(int error) {
  return error == EMBBADCRC || error == EMBBADDATA || error == EMBBADEXC || error == EMBUNKEXC ||
         error == EMBMDATA || error == EMBBADSLAVE;
}

// Sorts a libmodbus failure (errno after a -1) into the outcome it means.
PollOutcome classify(int error) {
  if (is_exception(error)) return PollOutcome::exception;
  if (is_malformed(error)) return PollOutcome::malformed;
  if (error == ETIMEDOUT || error == EAGAIN) return PollOutcome::timeout;
  if (error == ECONNREFUSED) return PollOutcome::refused;
  return PollOutcome::lost;
}

std::string failure_text(int error, int timeout_ms) {
  if (is_exception(error)) {
    const int code = error - MODBUS_ENOBASE;
    return exception_name(code) + " (exception " + std::to_string(code) + ")";
  }
  if (error == ETIMEDOUT || error == EAGAIN) {
    return "no answer within " + std::to_string(timeout_ms) + " ms";
  }
  if (error == ECONNRESET) return "the device closed the connection";
  return modbus_strerror(error);
}

}  // namespace

std::string_view outcome_kind(PollOutcome outcome) {
  switch (outcome) {
    case PollOutcome::sample:
      return "sample";
    case PollOutcome::bad_value:
      return "bad value";
    case PollOutcome::exception:
      return "exception";
    case PollOutcome::refused:
      return "refused";
    case PollOutcome::timeout:
      return "timeout";
    case PollOutcome::lost:
      return "lost";
    case PollOutcome::malformed:
      return "malformed frame";
  }
  return "lost";
}

bool reached_device(PollOutcome outcome) {
  return outcome == PollOutcome::sample || outcome == PollOutcome::bad_value ||
         outcome == PollOutcome::exception;
}

std::string exception_name(int code) {
  switch (code) {
    case 1:
      return "illegal function";
    case 2:
      return "illegal data address";
    case 3:
      return "illegal data value";
    case 4:
      return "server device failure";
    case 5:
      return "acknowledge";
    case 6:
      return "server device busy";
    case 7:
      return "negative acknowledge";
    case 8:
      return "memory parity error";
    case 10:
      return "gateway path unavailable";
    case 11:
      return "gateway target device failed to respond";
  }
  return "unknown exception";
}

ModbusReader::ModbusReader(const ModbusTcpSource& meter)
    : meter_(meter), reads_(plan_reads(meter.points)) {}

ModbusReader::~ModbusReader() { close_connection(); }

void ModbusReader::interrupt() {
  std::lock_guard lock(socket_mutex_);
  if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
}

void ModbusReader::close_connection() {
  if (!context_) return;
  {
    std::lock_guard lock(socket_mutex_);
    socket_ = -1;
  }
  // Not modbus_close(): the number stays this reader's, holding /dev/null.
  descriptor_.release();
  modbus_free(context_);
  context_ = nullptr;
}

bool ModbusReader::connect(PollResult& result) {
  const std::string port = std::to_string(meter_.port);
  const auto refused = [&](PollOutcome outcome, const std::string& why) {
    result.outcome = outcome;
    result.detail = "cannot connect to " + meter_.host + ":" + port + ": " + why;
    return false;
  };
  // The connection is made here, with poll(), and handed to libmodbus on the
  // number kept for it below FD_SETSIZE (libmodbus's own connect would wait
  // with select() on whatever number the socket got).
  const ConnectResult connection = connect_tcp(meter_.host, port, meter_.timeout_ms);
  if (connection.socket < 0) {
    if (connection.error == ETIMEDOUT) {
      return refused(PollOutcome::timeout,
                     "no answer within " + std::to_string(meter_.timeout_ms) + " ms");
    }
    return refused(PollOutcome::refused, connection.why);
  }
  context_ = modbus_new_tcp_pi(meter_.host.c_str(), port.c_str());
  if (!context_) {
    ::close(connection.socket);
    return refused(PollOutcome::refused,
                   "cannot set up a connection: " + std::system_category().message(errno));
  }
  modbus_set_slave(context_, meter_.unit);
  modbus_set_error_recovery(context_, MODBUS_ERROR_RECOVERY_NONE);
  const auto timeout_us = static_cast<std::uint32_t>(meter_.timeout_ms) * 1000u;
  modbus_set_response_timeout(context_, timeout_us / 1'000'000u, timeout_us % 1'000'000u);
  // Between the bytes of one answer libmodbus waits its byte timeout (0.5 s
  // by default); a shorter source timeout bounds that wait too.
  const std::uint32_t byte_timeout_us = std::min(timeout_us, kLongestByteWaitUs);
  modbus_set_byte_timeout(context_, byte_timeout_us / 1'000'000u, byte_timeout_us % 1'000'000u);
  {
    std::lock_guard lock(socket_mutex_);
    socket_ = descriptor_.adopt(connection.socket);
  }
  modbus_set_socket(context_, socket_);
  result.connected_now = true;
  return true;
}

int ModbusReader::unread_bytes() {
  int pending = 0;
  if (socket_ < 0 || ::ioctl(socket_, FIONREAD, &pending) != 0) return 0;
  return pending;
}

PollResult ModbusReader::poll() {
  PollResult result;
  if (!context_ && !connect(result)) return result;

  const auto started = std::chrono::steady_clock::now();
  for (const ReadRequest& read : reads_) {
    std::vector<std::uint16_t> words(static_cast<std::size_t>(read.count));
    const int got =
        read.table == RegisterTable::holding
            ? modbus_read_registers(context_, read.address, read.count, words.data())
            : modbus_read_input_registers(context_, read.address, read.count, words.data());
    const int error = got == read.count ? 0 : got < 0 ? errno : EMBMDATA;
    // libmodbus reads an answer as far as its function code and byte count
    // say, never by the MBAP length: bytes left after it would be taken as
    // the next answer. One request is out at a time, so there must be none.
    if (const int extra = unread_bytes(); extra > 0 && (error == 0 || is_exception(error))) {
      result.outcome = PollOutcome::malformed;
      result.detail = "the answer is " + std::to_string(extra) + " bytes longer than its frame " +
                      "reading " + describe(read);
      result.round_trip = std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::steady_clock::now() - started);
      close_connection();
      return result;
    }
    if (error != 0) {
      result.outcome = classify(error);
      result.detail = failure_text(error, meter_.timeout_ms) + " reading " + describe(read);
      result.round_trip = std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::steady_clock::now() - started);
      // After anything but an exception the stream may be out of step (a late
      // answer, half a frame): start again on a fresh connection.
      if (result.outcome != PollOutcome::exception) close_connection();
      return result;
    }
    for (const RegisterPoint* point : read.points) {
      const auto first = words.begin() + (point->address - read.address);
      PointReading reading{point, {first, first + register_count(point->format.type)}, {}};
      reading.decoded = decode_point(point->quantity, point->format, reading.registers);
      result.readings.push_back(std::move(reading));
    }
  }
  result.round_trip = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  result.outcome = PollOutcome::sample;
  for (const PointReading& reading : result.readings) {
    if (!reading.decoded.ok()) {
      result.outcome = PollOutcome::bad_value;
      result.detail = reading.decoded.error;
      return result;
    }
    result.values[static_cast<std::size_t>(reading.point->quantity)] = reading.decoded.value;
  }
  return result;
}

}  // namespace quorvex::server::telemetry
