// The meter map the tests and the telemetry benchmark poll: six points in two
// register tables, the holding ones adjacent, so one poll is two reads.
#pragma once

#include "telemetry/telemetry_config.hpp"

namespace quorvex::server::telemetry {

inline ModbusTcpSource six_point_meter(int port, int timeout_ms = 300) {
  ModbusTcpSource meter;
  meter.host = "127.0.0.1";
  meter.port = port;
  meter.timeout_ms = timeout_ms;
  const auto point = [](Quantity q, RegisterTable table, int address, RegisterType type,
                        double scale) {
    RegisterPoint p;
    p.quantity = q;
    p.table = table;
    p.address = address;
    p.format.type = type;
    p.format.scale = scale;
    return p;
  };
  meter.points = {
      point(Quantity::voltage, RegisterTable::holding, 0, RegisterType::float32, 1),
      point(Quantity::frequency, RegisterTable::holding, 2, RegisterType::float32, 1),
      point(Quantity::power_factor, RegisterTable::input, 10, RegisterType::int16, 0.001),
      point(Quantity::thd, RegisterTable::holding, 4, RegisterType::uint16, 0.1),
      point(Quantity::unbalance, RegisterTable::holding, 5, RegisterType::uint16, 0.1),
      point(Quantity::temperature, RegisterTable::holding, 6, RegisterType::int16, 0.1),
  };
  return meter;
}

}  // namespace quorvex::server::telemetry
