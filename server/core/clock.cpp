/*
 * Reads the system clock as whole Unix seconds and formats such a value as UTC text; gmtime_r
 * fills a local struct, so concurrent calls share no buffer.
 */
#include "core/clock.hpp"

#include <chrono>
#include <ctime>

namespace quorvex::server {

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string iso8601_utc(std::int64_t unix_seconds) {
  const std::time_t time = static_cast<std::time_t>(unix_seconds);
  std::tm utc{};
  gmtime_r(&time, &utc);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buffer;
}

}  // namespace quorvex::server
