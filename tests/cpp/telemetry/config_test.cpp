// The "telemetry" section: the documented shape parses into what the pollers
// use, and each mistake is refused with the source and the field named.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "telemetry/telemetry_config.hpp"

namespace quorvex::server::telemetry {
namespace {

using json = nlohmann::json;

// A valid section for the tests to start from; each call parses it anew, so a test can change its
// copy freely. Source 0 is Modbus TCP and source 1 MQTT, and the tests reach them by these
// positions. The holding registers are packed without gaps: a float32 takes two, so voltage holds
// 0-1 and frequency 2-3, followed by thd at 4, unbalance at 5 and temperature at 6. Moving one
// address can therefore make two points overlap, which is itself an error.
json example() {
  return json::parse(R"({"retention_days": 30, "sources": [
    {"id": "room-1", "name": "1号配电室", "site_type": "park", "protocol": "modbus-tcp",
     "host": "meter-1.plant.example", "port": 502, "unit": 1, "poll_seconds": 30, "timeout_ms": 1000,
     "points": {
       "voltage":      {"table": "holding", "address": 0,  "type": "float32", "word_order": "big"},
       "frequency":    {"table": "holding", "address": 2,  "type": "float32", "word_order": "little"},
       "power_factor": {"table": "input",   "address": 10, "type": "int16",  "scale": 0.001},
       "thd":          {"table": "holding", "address": 4,  "type": "uint16", "scale": 0.1},
       "unbalance":    {"table": "holding", "address": 5,  "type": "uint16", "scale": 0.1},
       "temperature":  {"table": "holding", "address": 6,  "type": "int16",  "scale": 0.1, "offset": -40}}},
    {"id": "plant", "name": "二号厂房", "site_type": "factory", "protocol": "mqtt",
     "url": "mqtt://127.0.0.1:1883", "topic": "site/plant/telemetry", "username": "meter",
     "password": "from-the-file",
     "fields": {"voltage": "Ua", "frequency": "F", "power_factor": "PF", "thd": "THDu",
                "unbalance": "Unb", "temperature": "Tcable"}}]})");
}

// Answers every lookup with nothing, so variables set on the machine running the tests cannot
// change a result.
EnvironmentLookup no_environment() {
  return [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
}

TEST(TelemetryConfig, TheDocumentedShapeParses) {
  const TelemetryConfig config = parse_telemetry_config(example().dump(), no_environment());
  EXPECT_EQ(config.retention_days, 30);
  ASSERT_EQ(config.sources.size(), 2u);

  const SourceConfig& room = config.sources[0];
  EXPECT_EQ(room.id, "room-1");
  EXPECT_EQ(room.name, "1号配电室");
  EXPECT_EQ(room.protocol(), "modbus-tcp");
  const auto& modbus = std::get<ModbusTcpSource>(room.link);
  EXPECT_EQ(modbus.host, "meter-1.plant.example");
  ASSERT_EQ(modbus.points.size(), 6u);
  // The points come in a fixed order of quantities, not in the order of the text: nlohmann's json
  // sorts object keys, so dump() writes frequency first and voltage last, yet voltage is expected
  // at 0, frequency at 1, power_factor at 2 and temperature at 5.
  EXPECT_EQ(modbus.points[1].quantity, Quantity::frequency);
  EXPECT_EQ(modbus.points[1].format.word_order, WordOrder::little);
  EXPECT_EQ(modbus.points[2].table, RegisterTable::input);
  // Exact comparison of doubles works here, since the number is expected back unchanged and dump()
  // writes digits that read back as the same double.
  EXPECT_EQ(modbus.points[2].format.scale, 0.001);
  EXPECT_EQ(modbus.points[5].format.offset, -40);
  EXPECT_EQ(modbus.points[0].format.scale, 1.0);  // the default

  const auto& mqtt = std::get<MqttSource>(config.sources[1].link);
  EXPECT_EQ(mqtt.fields[static_cast<std::size_t>(Quantity::thd)], "THDu");
  EXPECT_EQ(mqtt.password, "from-the-file");
  EXPECT_EQ(mqtt.host, "127.0.0.1");
  EXPECT_EQ(mqtt.port, 1883);
  EXPECT_FALSE(mqtt.tls);
}

TEST(TelemetryConfig, BrokerAddresses) {
  const struct {
    const char* url;
    const char* host;
    int port;
    bool tls;
  } cases[] = {
      {"mqtt://broker.plant.example", "broker.plant.example", 1883, false},
      {"mqtts://broker.plant.example", "broker.plant.example", 8883, true},
      {"mqtts://10.0.0.5:18883/", "10.0.0.5", 18883, true},
      {"mqtt://[fd00::5]:1884", "fd00::5", 1884, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    json section = example();
    section["sources"][1]["url"] = c.url;
    const auto config = parse_telemetry_config(section.dump(), no_environment());
    const auto& mqtt = std::get<MqttSource>(config.sources[1].link);
    EXPECT_EQ(mqtt.host, c.host);
    EXPECT_EQ(mqtt.port, c.port);
    EXPECT_EQ(mqtt.tls, c.tls);
  }
}

TEST(TelemetryConfig, NoSectionMeansNoSources) {
  EXPECT_TRUE(parse_telemetry_config("", no_environment()).sources.empty());
  // Both keys are optional: an empty object gives the default of 90 days and no sources.
  const TelemetryConfig defaults = parse_telemetry_config("{}", no_environment());
  EXPECT_EQ(defaults.retention_days, 90);
  EXPECT_TRUE(defaults.sources.empty());
}

TEST(TelemetryConfig, AServerPollsAtMostItsShareOfModbusSources) {
  json section = example();
  json room = section["sources"][0];
  // The MQTT source is dropped as well, so the final count covers Modbus sources alone.
  section["sources"] = json::array();
  // The <= makes one source too many, 501 with a limit of 500. Each gets its own id, since a
  // repeated one is an error of its own and could hide the one expected here.
  for (std::size_t i = 0; i <= kMaxModbusSources; ++i) {
    room["id"] = "room-" + std::to_string(i);
    section["sources"].push_back(room);
  }
  try {
    parse_telemetry_config(section.dump(), no_environment());
    ADD_FAILURE() << "accepted";
  } catch (const ConfigError& error) {
    // The expected text spells out both numbers, so changing kMaxModbusSources means changing it
    // too.
    EXPECT_EQ(
        std::string(error.what()),
        "configuration: telemetry: \"sources\" may hold at most 500 Modbus TCP sources per server "
        "(this one has 501)");
  }
  // With one removed the list is exactly at the limit, which must still be accepted.
  section["sources"].erase(section["sources"].size() - 1);
  EXPECT_EQ(parse_telemetry_config(section.dump(), no_environment()).sources.size(),
            kMaxModbusSources);
}

TEST(TelemetryConfig, ThePasswordFromTheEnvironmentWins) {
  const auto env = [](std::string_view name) -> std::optional<std::string> {
    // The variable name carries the source id in capitals: "plant" becomes PLANT. The example also
    // sets a password in the section, so this shows which of the two is used.
    if (name == "QUORVEX_TELEMETRY_PLANT_PASSWORD") return "from-the-environment";
    return std::nullopt;
  };
  const TelemetryConfig config = parse_telemetry_config(example().dump(), env);
  EXPECT_EQ(std::get<MqttSource>(config.sources[1].link).password, "from-the-environment");
}

struct BadCase {
  const char* name;
  void (*spoil)(json& section);
  const char* message;  // the whole line after "configuration: "
};

// Both helpers return references into the section, so that an assignment in a lambda changes the
// document passed to the parser and not a copy.
json& room(json& section) { return section["sources"][0]; }
json& plant(json& section) { return section["sources"][1]; }

// Each entry breaks one thing in an otherwise valid section, so the expected error is the one to
// report. A source whose id is itself unusable is named by its position counted from one, hence
// "#1". The address limit depends on the type: a float32 needs two registers, so 65534 is the last
// start that fits below 65536. In the overlap case frequency moves to 1 and takes 1-2 while
// voltage holds 0-1, so both claim register 1.
const BadCase kBadCases[] = {
    {"unknown section key", [](json& s) { s["retention"] = 3; },
     R"(telemetry: "retention" is not a known field)"},
    {"retention out of range", [](json& s) { s["retention_days"] = 0; },
     R"(telemetry: "retention_days" must be between 1 and 3650)"},
    {"sources not a list", [](json& s) { s["sources"] = json::object(); },
     R"(telemetry: "sources" must be a list)"},
    {"id with capitals", [](json& s) { room(s)["id"] = "Room 1"; },
     R"(telemetry source "#1": "id" must be 1 to 64 lower-case letters, digits, '-' or '_')"},
    {"duplicate id", [](json& s) { plant(s)["id"] = "room-1"; },
     R"(telemetry source "room-1": "id" is used by another source)"},
    {"unknown protocol", [](json& s) { room(s)["protocol"] = "bacnet"; },
     R"(telemetry source "room-1": "protocol" must be "modbus-tcp" or "mqtt")"},
    {"unknown site type", [](json& s) { room(s)["site_type"] = "home"; },
     R"(telemetry source "room-1": "site_type" must be one of park, factory, substation, datacenter)"},
    {"poll too fast", [](json& s) { room(s)["poll_seconds"] = 0; },
     R"(telemetry source "room-1": "poll_seconds" must be between 1 and 3600)"},
    {"port as text", [](json& s) { room(s)["port"] = "502"; },
     R"(telemetry source "room-1": "port" must be a whole number)"},
    {"no host", [](json& s) { room(s).erase("host"); },
     R"(telemetry source "room-1": "host" is missing)"},
    {"unknown type", [](json& s) { room(s)["points"]["voltage"]["type"] = "float64"; },
     R"(telemetry source "room-1": "points.voltage.type" must be one of uint16, int16, uint32, int32, float32)"},
    {"unknown word order", [](json& s) { room(s)["points"]["voltage"]["word_order"] = "middle"; },
     R"(telemetry source "room-1": "points.voltage.word_order" must be "big" or "little")"},
    {"word order on 16 bits", [](json& s) { room(s)["points"]["thd"]["word_order"] = "little"; },
     R"(telemetry source "room-1": "points.thd.word_order" applies only to the 32-bit types)"},
    {"coil table", [](json& s) { room(s)["points"]["thd"]["table"] = "coil"; },
     R"(telemetry source "room-1": "points.thd.table" must be "holding" or "input")"},
    {"address past the end", [](json& s) { room(s)["points"]["voltage"]["address"] = 65535; },
     R"(telemetry source "room-1": "points.voltage.address" must be between 0 and 65534)"},
    {"zero scale", [](json& s) { room(s)["points"]["thd"]["scale"] = 0; },
     R"(telemetry source "room-1": "points.thd.scale" must not be 0)"},
    {"overlapping points", [](json& s) { room(s)["points"]["frequency"]["address"] = 1; },
     R"(telemetry source "room-1": "points.frequency.address" overlaps the registers of voltage)"},
    {"unknown quantity",
     [](json& s) {
       // Address and type are valid and register 20 is free, so only the unknown name can be at
       // fault. The nested braces build an object, because each inner pair starts with a string.
       room(s)["points"]["current"] = {{"address", 20}, {"type", "uint16"}};
     },
     R"(telemetry source "room-1": "points.current" is not one of the six quantities)"},
    {"unknown point field", [](json& s) { room(s)["points"]["thd"]["bit"] = 3; },
     R"(telemetry source "room-1": "points.thd.bit" is not a known field)"},
    {"no points", [](json& s) { room(s)["points"] = json::object(); },
     R"(telemetry source "room-1": "points" must be an object with at least one quantity)"},
    {"MQTT over http", [](json& s) { plant(s)["url"] = "http://broker:1883"; },
     R"(telemetry source "plant": "url" must start with mqtt:// or mqtts://)"},
    {"MQTT credentials in the URL",
     [](json& s) { plant(s)["url"] = "mqtt://meter:pw@broker:1883"; },
     R"(telemetry source "plant": "url" must not carry a user name or password (use username and password))"},
    {"MQTT port out of range", [](json& s) { plant(s)["url"] = "mqtts://broker:70000"; },
     R"(telemetry source "plant": "url" has a port that is not 1 to 65535)"},
    {"MQTT URL with a path", [](json& s) { plant(s)["url"] = "mqtt://broker:1883/x"; },
     R"(telemetry source "plant": "url" must be only mqtt://host:port)"},
    {"MQTT field for nothing", [](json& s) { plant(s)["fields"]["voltage"] = ""; },
     R"(telemetry source "plant": "fields.voltage" must name a field of the payload)"},
    {"Modbus key on MQTT", [](json& s) { plant(s)["host"] = "x"; },
     R"(telemetry source "plant": "host" is not a known field)"},
};

TEST(TelemetryConfig, EachMistakeIsOneLineNamingSourceAndField) {
  for (const BadCase& c : kBadCases) {
    SCOPED_TRACE(c.name);
    json section = example();
    c.spoil(section);
    try {
      parse_telemetry_config(section.dump(), no_environment());
      ADD_FAILURE() << "accepted";
    } catch (const ConfigError& error) {
      // Compares the whole message, so an extra or reworded part fails too. An exception of
      // another type is not caught here and fails the test.
      EXPECT_EQ(std::string(error.what()), std::string("configuration: ") + c.message);
    }
  }
}

}  // namespace
}  // namespace quorvex::server::telemetry
