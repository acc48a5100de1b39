// The access log: one line per answered request. It carries what an operator
// needs (time, client address, method, path, status, bytes, duration, user id)
// and by construction nothing secret: the query string is dropped (reset links
// carry their token there), headers and bodies are never part of an entry, and
// the path is cut short and escaped so that no client can forge a line.
//
// The HTTP core calls AccessLog::write from its per-request completion hook.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace quorvex::server {

struct AccessLogEntry {
  std::chrono::system_clock::time_point time;
  std::string client_address;
  std::string method;
  std::string target;  // as requested; only the path part is logged
  int status = 0;
  std::uint64_t bytes = 0;  // body bytes sent
  std::chrono::microseconds duration{0};
  std::optional<std::int64_t> user_id;  // when the request carried a valid session
};

// `2026-12-21T01:23:45.123Z 127.0.0.1 "POST /api/auth/login" 200 61 12.3ms user=7`
std::string format_access_line(const AccessLogEntry& entry);

// The path of a request target without query or fragment, escaped (controls,
// quotes, backslashes and non-ASCII bytes as \xHH) and at most 300 bytes.
std::string loggable_path(std::string_view target);

class AccessLog {
 public:
  explicit AccessLog(std::ostream& out) : out_(&out) {}
  // Appends to `file`, created readable by its owner only. Throws std::runtime_error.
  explicit AccessLog(const std::filesystem::path& file);

  // Safe from any thread; lines never interleave.
  void write(const AccessLogEntry& entry);
  // Opens the file again by its name (after log rotation moved it away), so
  // the next lines go to a new file there. Throws std::runtime_error, and
  // keeps writing to the old file then.
  void reopen();

 private:
  std::ofstream file_;
  std::ostream* out_;
  std::filesystem::path path_;  // empty for a stream given
  std::mutex mutex_;
};

}  // namespace quorvex::server
