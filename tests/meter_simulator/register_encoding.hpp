// The meter's side of the register codec: a value written into the registers
// a point describes (type, word order, scale, offset), as a real meter would.
#pragma once

#include <cstdint>
#include <vector>

#include "telemetry/register_decoding.hpp"

namespace quorvex::meter_simulator {

std::vector<std::uint16_t> encode_point(const server::telemetry::PointFormat& format, double value);

}  // namespace quorvex::meter_simulator
