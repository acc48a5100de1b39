/*
 * Builds the API's JSON from configuration, status and stored samples. source_json extends
 * state_json, and sample_json uses readings_json for its values. An unknown state field is sent as
 * null, while an unmeasured quantity is left out.
 */
#include "telemetry/telemetry_json.hpp"

#include "telemetry/iso_time.hpp"

namespace quorvex::server::telemetry {

using json = nlohmann::json;

std::int64_t unix_ms(Clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

json state_json(const std::string& source, const StatusSnapshot& status) {
  json out = {{"source", source},
              {"state", state_name(status.state)},
              {"last_sample_at", nullptr},
              {"last_error", status.last_error.empty() ? json(nullptr) : json(status.last_error)},
              {"round_trip_ms", nullptr}};
  if (status.last_good_sample)
    out["last_sample_at"] = iso_time_ms(unix_ms(*status.last_good_sample));
  // The count is divided as a double to keep the fraction: 12500 is sent as 12.5.
  if (status.round_trip)
    out["round_trip_ms"] = static_cast<double>(status.round_trip->count()) / 1000.0;
  return out;
}

json source_json(const SourceConfig& source, const StatusSnapshot& status) {
  json out = state_json(source.id, status);
  // A list entry carries its name as "id", so the "source" key that state_json sets for stream
  // events is dropped.
  out.erase("source");
  out["id"] = source.id;
  out["name"] = source.name;
  out["site_type"] = source.site_type;
  out["protocol"] = source.protocol();
  out["poll_seconds"] = source.poll_seconds;
  json log = json::array();
  for (const CommunicationEvent& event : status.log) {
    log.push_back(
        {{"at", iso_time_ms(unix_ms(event.at))}, {"kind", event.kind}, {"detail", event.detail}});
  }
  out["log"] = std::move(log);
  return out;
}

json readings_json(const Readings& values) {
  json out = json::object();
  // Values are stored by the quantity's enum value, and the keys come from kQuantities.
  for (const QuantityInfo& quantity : kQuantities) {
    const auto& value = values[static_cast<std::size_t>(quantity.quantity)];
    if (value) out[std::string(quantity.key)] = *value;
  }
  return out;
}

json sample_json(const Sample& sample, std::int64_t now_ms) {
  // A sample stamped later than now_ms gets age 0 instead of a negative one; one taken 2500 ms
  // earlier gets 2.5.
  return {{"source", sample.source},
          {"at", iso_time_ms(sample.at_ms)},
          {"age_seconds",
           static_cast<double>(std::max<std::int64_t>(0, now_ms - sample.at_ms)) / 1000.0},
          {"values", readings_json(sample.values)}};
}

json bucket_json(const Bucket& bucket) {
  json values = json::object();
  for (const QuantityInfo& quantity : kQuantities) {
    const auto& range = bucket.values[static_cast<std::size_t>(quantity.quantity)];
    if (range)
      values[std::string(quantity.key)] = {
          {"min", range->min}, {"mean", range->mean}, {"max", range->max}};
  }
  return {{"at", iso_time_ms(bucket.at_ms)},
          {"samples", bucket.samples},
          {"values", std::move(values)}};
}

}  // namespace quorvex::server::telemetry
