// The telemetry API's JSON: sources with their state and log, samples with
// their time and age, history buckets. Hosts, user names and passwords of
// the sources are never part of it.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

#include "telemetry/sample_store.hpp"
#include "telemetry/source_status.hpp"
#include "telemetry/telemetry_config.hpp"

namespace quorvex::server::telemetry {

nlohmann::json source_json(const SourceConfig& source, const StatusSnapshot& status);
// {"voltage": 230.1, …}; quantities not measured are left out.
nlohmann::json readings_json(const Readings& values);
nlohmann::json sample_json(const Sample& sample, std::int64_t now_ms);
nlohmann::json bucket_json(const Bucket& bucket);
nlohmann::json state_json(const std::string& source, const StatusSnapshot& status);

std::int64_t unix_ms(Clock::time_point at);

}  // namespace quorvex::server::telemetry
