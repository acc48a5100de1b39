// One MQTT message to a sample: a JSON object whose fields (named by the
// source's "fields") carry the quantities as numbers. Anything else is a
// malformed payload: counted and logged by the subscriber, never stored.
#pragma once

#include <string>
#include <string_view>

#include "telemetry/sample_store.hpp"
#include "telemetry/telemetry_config.hpp"

namespace quorvex::server::telemetry {

// The largest payload read; a bigger one is malformed without being parsed.
inline constexpr std::size_t kMaxMqttPayloadBytes = 64 * 1024;

struct PayloadReading {
  Readings values{};
  std::string error;  // why the payload gives no sample; empty when it does
  bool ok() const { return error.empty(); }
};

// Every configured field must be present, a finite number and physically possible.
PayloadReading read_payload(const MqttSource& source, std::string_view payload);

}  // namespace quorvex::server::telemetry
