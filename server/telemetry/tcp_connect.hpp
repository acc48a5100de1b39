// Opens a TCP connection to a meter within a time limit, waiting with poll()
// (any descriptor number works), for the Modbus reader to hand to libmodbus.
#pragma once

#include <string>

namespace quorvex::server::telemetry {

struct ConnectResult {
  int socket = -1;  // connected, non-blocking, TCP_NODELAY; -1 on failure
  int error = 0;    // errno of the failure (ETIMEDOUT: no answer in time)
  std::string why;  // one line
};

// Tries each address of `host` in turn; the limit applies to each attempt.
ConnectResult connect_tcp(const std::string& host, const std::string& port, int timeout_ms);

}  // namespace quorvex::server::telemetry
