/*
 * Checks a message in order of cost, size first, then JSON, then each configured field, and stops
 * at the first problem with a one-line reason. Values read before a failure stay in the result, so
 * callers must test ok() first.
 */
#include "telemetry/mqtt_payload.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <sstream>

namespace quorvex::server::telemetry {

PayloadReading read_payload(const MqttSource& source, std::string_view payload) {
  PayloadReading reading;
  if (payload.size() > kMaxMqttPayloadBytes) {
    reading.error = "payload of " + std::to_string(payload.size()) + " bytes is too large";
    return reading;
  }
  // With exceptions turned off, bad JSON comes back as a discarded value.
  const auto root = nlohmann::json::parse(payload, nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    reading.error = "payload is not a JSON object";
    return reading;
  }
  for (const QuantityInfo& quantity : kQuantities) {
    const std::string& field = source.fields[static_cast<std::size_t>(quantity.quantity)];
    // A quantity without a configured field is skipped and keeps its initial value.
    if (field.empty()) continue;
    const auto found = root.find(field);
    if (found == root.end()) {
      reading.error = "field \"" + field + "\" (" + std::string(quantity.key) + ") is missing";
      return reading;
    }
    if (!found->is_number()) {
      reading.error = "field \"" + field + "\" (" + std::string(quantity.key) + ") is not a number";
      return reading;
    }
    const double value = found->get<double>();
    // Both limits are themselves allowed. The isfinite test is needed because NaN would pass both
    // comparisons.
    if (!std::isfinite(value) || value < quantity.physical_min || value > quantity.physical_max) {
      std::ostringstream text;
      text << std::string(quantity.key) << ": " << value << " is outside " << quantity.physical_min
           << " to " << quantity.physical_max << (quantity.unit.empty() ? "" : " ")
           << quantity.unit;
      reading.error = text.str();
      return reading;
    }
    reading.values[static_cast<std::size_t>(quantity.quantity)] = value;
  }
  return reading;
}

}  // namespace quorvex::server::telemetry
