// Which Modbus requests one poll sends: the points grouped by register table
// and read together where their registers follow each other, so a meter map
// of six adjacent points costs one round trip, not six.
#pragma once

#include <vector>

#include "telemetry/telemetry_config.hpp"

namespace quorvex::server::telemetry {

// Registers one read may ask for (the protocol's own limit for codes 3 and 4).
inline constexpr int kMaxRegistersPerRead = 125;

struct ReadRequest {
  RegisterTable table = RegisterTable::holding;
  int address = 0;
  int count = 0;
  std::vector<const RegisterPoint*> points;  // each inside [address, address + count)
};

// Ordered by table, then address. The pointers refer into `points`.
std::vector<ReadRequest> plan_reads(const std::vector<RegisterPoint>& points);

}  // namespace quorvex::server::telemetry
