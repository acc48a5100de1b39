// The six quantities a telemetry source measures: the same six the monitor
// wall and the diagnosis page show, each with the range it can physically
// take. A value outside that range is a broken meter map or a broken meter,
// never a reading.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace quorvex::server::telemetry {

enum class Quantity { voltage, frequency, power_factor, thd, unbalance, temperature };

inline constexpr std::size_t kQuantityCount = 6;

struct QuantityInfo {
  Quantity quantity;
  std::string_view key;  // as in the configuration and the API
  std::string_view unit;
  double physical_min;
  double physical_max;
};

// Read top to bottom: key, unit, the bounds of a possible reading.
inline constexpr std::array<QuantityInfo, kQuantityCount> kQuantities{{
    {Quantity::voltage, "voltage", "V", 0.0, 1'000'000.0},
    {Quantity::frequency, "frequency", "Hz", 0.0, 1'000.0},
    {Quantity::power_factor, "power_factor", "", -1.0, 1.0},
    {Quantity::thd, "thd", "%", 0.0, 100.0},
    {Quantity::unbalance, "unbalance", "%", 0.0, 100.0},
    {Quantity::temperature, "temperature", "°C", -60.0, 300.0},
}};

inline const QuantityInfo& info(Quantity quantity) {
  return kQuantities[static_cast<std::size_t>(quantity)];
}

inline std::optional<Quantity> quantity_named(std::string_view key) {
  for (const QuantityInfo& entry : kQuantities) {
    if (entry.key == key) return entry.quantity;
  }
  return std::nullopt;
}

// The site types of the monitor wall.
inline constexpr std::array<std::string_view, 4> kSiteTypes{"park", "factory", "substation",
                                                            "datacenter"};

}  // namespace quorvex::server::telemetry
