#include "register_encoding.hpp"

#include <bit>
#include <cmath>

namespace quorvex::meter_simulator {

using server::telemetry::RegisterType;
using server::telemetry::WordOrder;

std::vector<std::uint16_t> encode_point(const server::telemetry::PointFormat& format,
                                        double value) {
  const double raw = (value - format.offset) / format.scale;
  const auto split = [&](std::uint32_t bits) {
    const auto high = static_cast<std::uint16_t>(bits >> 16);
    const auto low = static_cast<std::uint16_t>(bits & 0xFFFF);
    return format.word_order == WordOrder::big ? std::vector<std::uint16_t>{high, low}
                                               : std::vector<std::uint16_t>{low, high};
  };
  switch (format.type) {
    case RegisterType::uint16:
      return {static_cast<std::uint16_t>(std::lround(raw))};
    case RegisterType::int16:
      return {static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(raw)))};
    case RegisterType::uint32:
      return split(static_cast<std::uint32_t>(std::llround(raw)));
    case RegisterType::int32:
      return split(static_cast<std::uint32_t>(static_cast<std::int32_t>(std::llround(raw))));
    case RegisterType::float32:
      return split(std::bit_cast<std::uint32_t>(static_cast<float>(raw)));
  }
  return {};
}

}  // namespace quorvex::meter_simulator
