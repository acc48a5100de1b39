// Times as the telemetry API writes and reads them: ISO 8601 in UTC with
// milliseconds ("2027-01-02T03:04:05.678Z"); read back with or without the
// fraction, with "Z" or an offset ("+08:00").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex::server::telemetry {

std::string iso_time_ms(std::int64_t unix_ms);
std::optional<std::int64_t> parse_iso_time_ms(std::string_view text);

}  // namespace quorvex::server::telemetry
