// `quorvex-server admin telemetry list` and `admin telemetry test ID`: the
// configured sources, and one reading now with each point's raw registers and
// value, which is how a meter map is commissioned.
#pragma once

#include <ostream>
#include <string>

#include "telemetry/telemetry_config.hpp"

namespace quorvex::server::telemetry {

int list_sources(const TelemetryConfig& config, std::ostream& out);
// 0 when every point gave a plausible value; 1 otherwise, with the reason on `err`.
int test_source(const TelemetryConfig& config, const std::string& id, std::ostream& out,
                std::ostream& err);

}  // namespace quorvex::server::telemetry
