// The "telemetry" section of the configuration file: where each meter is and
// how its readings map onto the six quantities. Parsing refuses anything it
// cannot use with one line naming the source and the field, so that `serve`
// never starts with a meter map that silently reads the wrong registers.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/settings_loader.hpp"
#include "telemetry/quantities.hpp"
#include "telemetry/register_decoding.hpp"

namespace quorvex::server::telemetry {

// Bounds the configuration must keep, each refused with a ConfigError.
inline constexpr int kMinPollSeconds = 1;
inline constexpr int kMaxPollSeconds = 3600;
inline constexpr int kMinTimeoutMs = 10;
inline constexpr int kMaxTimeoutMs = 60'000;
inline constexpr int kMinRetentionDays = 1;
inline constexpr int kMaxRetentionDays = 3650;
inline constexpr std::size_t kMaxSourceIdLength = 64;
// Holding and input registers are addressed 0..65535; one Modbus read carries
// at most 125 registers.
inline constexpr int kMaxRegisterAddress = 65535;
// Modbus TCP sources one server polls: libmodbus waits with select(), which
// watches only descriptors below 1024, so each source keeps one of those
// numbers from the start (low_descriptor.hpp); the rest stay for the server.
inline constexpr std::size_t kMaxModbusSources = 500;

enum class RegisterTable { holding, input };

struct RegisterPoint {
  Quantity quantity = Quantity::voltage;
  RegisterTable table = RegisterTable::holding;
  int address = 0;
  PointFormat format;
};

struct ModbusTcpSource {
  std::string host;
  int port = 502;
  int unit = 1;
  int timeout_ms = 1000;
  std::vector<RegisterPoint> points;  // in the order of kQuantities
};

struct MqttSource {
  std::string url;   // mqtt://host:port or mqtts://host:port
  std::string host;  // from the URL
  int port = 1883;   // from the URL; 1883, or 8883 for mqtts://
  bool tls = false;  // mqtts://
  std::string topic;
  std::string username;
  std::string password;  // never logged, never sent to a page
  // The payload's field for each quantity; empty: not measured.
  std::array<std::string, kQuantityCount> fields;
};

struct SourceConfig {
  std::string id;
  std::string name;
  std::string site_type;
  int poll_seconds = 30;
  std::variant<ModbusTcpSource, MqttSource> link;

  bool is_modbus() const { return std::holds_alternative<ModbusTcpSource>(link); }
  std::string_view protocol() const { return is_modbus() ? "modbus-tcp" : "mqtt"; }
};

struct TelemetryConfig {
  int retention_days = 90;
  std::vector<SourceConfig> sources;

  const SourceConfig* find(std::string_view id) const;
};

// `section_json` is the "telemetry" value as JSON text (empty: no telemetry).
// A source's MQTT password may come from QUORVEX_TELEMETRY_<ID>_PASSWORD
// (the id in capitals, '-' as '_'), which wins over the file. Throws ConfigError.
TelemetryConfig parse_telemetry_config(const std::string& section_json,
                                       const EnvironmentLookup& env);

}  // namespace quorvex::server::telemetry
