// The server program with meters configured: a bad meter map stops `serve`
// with one line naming the source and the field; a good one starts the
// telemetry module on the server's database.
#include <gtest/gtest.h>

#include <chrono>

#include "db/sqlite.hpp"
#include "meter_fixture.hpp"
#include "meter_simulator.hpp"
#include "mosquitto_broker.hpp"
#include "support/eventually.hpp"
#include "support/http_client.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"

namespace quorvex::server::telemetry {
namespace {

using quorvex::testing::run_program;
using quorvex::testing::ServerProcess;
using quorvex::testing::TempDir;

// Each test here runs the real server program as a separate process, with a q.json written into a
// temporary directory and passed by --config. The `serve` tests check how a meter map decides
// whether the server starts, and that a running server stores what it polls. The `admin telemetry`
// tests need no running server: the command reads the same kind of configuration and reaches the
// simulated meter or broker itself. Where a simulator or broker takes part, it is started first,
// because its port is spliced into the configuration. Results are judged by exit status, printed
// text and rows in the SQLite file.
constexpr const char* kGoodConfig = R"({"telemetry": {"retention_days": 7, "sources": [
  {"id": "room-1", "name": "1号配电室", "site_type": "park", "protocol": "modbus-tcp",
   "host": "127.0.0.1", "port": 1502, "poll_seconds": 30,
   "points": {"voltage": {"address": 0, "type": "float32"}}}]}})";

// The map is well formed except for the type "double", so the refusal can only concern that field.
// The source also has no "name", which is allowed and must not be what the message is about.
TEST(ServeWithTelemetry, ABadMeterMapStopsTheServerWithOneLine) {
  TempDir dir;
  dir.write("q.json", R"({"telemetry": {"sources": [
    {"id": "room-1", "site_type": "park", "protocol": "modbus-tcp", "host": "127.0.0.1",
     "points": {"voltage": {"address": 0, "type": "double"}}}]}})");
  const auto result =
      run_program({"serve", "--listen", "127.0.0.1:0", "--data", (dir.path() / "data").string(),
                   "--config", (dir.path() / "q.json").string()});
  EXPECT_EQ(result.exit_status, 1);
  // The whole of stderr is compared, so a second line or a log message would fail the test. A
  // newly accepted register type also changes this text.
  EXPECT_EQ(result.err,
            "quorvex-server: configuration: telemetry source \"room-1\": \"points.voltage.type\" "
            "must be one of uint16, int16, uint32, int32, float32\n");
  EXPECT_EQ(result.out, "");
}

TEST(ServeWithTelemetry, AGoodOneStartsOnTheServersDatabase) {
  TempDir dir;
  dir.write("q.json", kGoodConfig);
  ServerProcess server({}, {"--config", (dir.path() / "q.json").string()});
  // The 7 comes from "retention_days" in kGoodConfig. Nothing has to answer on that map's port,
  // since the test looks only at the start line and the schema.
  EXPECT_NE(server.start_line().find("telemetry: 1 source, samples kept 7 days"), std::string::npos)
      << server.start_line();
  // A second connection reads the server's own file while the server runs. A row in
  // telemetry_schema shows that the sample tables were created in this database and not in one of
  // their own.
  Connection raw(server.data_dir() / "quorvex.db");
  auto version = raw.prepare("SELECT version FROM telemetry_schema");
  EXPECT_TRUE(version->step());
}

// Opens a new connection for each call, so that a caller can repeat it until rows committed by the
// server process show up. COUNT(*) yields one row even for an empty table, which then gives 0.
std::int64_t stored_samples(const std::filesystem::path& database) {
  Connection raw(database);
  auto count = raw.prepare("SELECT COUNT(*) FROM telemetry_samples WHERE source = 'room-1'");
  return count->step() ? count->int64(0) : 0;
}

// The server polls the simulator on its own threads: samples arrive, and a
// meter that stalls for a minute holds up no request and no shutdown.
TEST(ServeWithTelemetry, PollsTheMeterWithoutHoldingUpRequestsOrShutdown) {
  using meter_simulator::MeterSimulator;
  using meter_simulator::Misbehaviour;
  MeterSimulator meter(six_point_meter(0), *meter_simulator::scenario_named("steady"));
  TempDir dir;
  // The 60000 ms timeout is what gives the test its force: it is far longer than the 10 seconds
  // allowed for shutdown below, so a shutdown that waited for the stalled poll to time out would
  // fail.
  dir.write("q.json", R"({"telemetry": {"sources": [
    {"id": "room-1", "name": "1号配电室", "site_type": "park", "protocol": "modbus-tcp",
     "host": "127.0.0.1", "port": )" +
                          std::to_string(meter.port()) + R"(, "poll_seconds": 1,
     "timeout_ms": 60000,
     "points": {"voltage": {"address": 0, "type": "float32"},
                "frequency": {"address": 2, "type": "float32"},
                "power_factor": {"table": "input", "address": 10, "type": "int16", "scale": 0.001}}}]}})");
  ServerProcess server({}, {"--config", (dir.path() / "q.json").string()});
  // One stored sample proves that polling works before the meter is made to stall.
  ASSERT_TRUE(quorvex::testing::eventually([&] { return stored_samples(server.database()) >= 1; }));

  meter.misbehave(Misbehaviour::stall);
  // Counts requests with Modbus function 3, which reads holding registers. Voltage and frequency
  // are read that way; power_factor is in the input table and is not counted. The count is 0 while
  // no such request has been seen.
  const auto polls = [&] {
    const auto seen = meter.requests_by_function();
    return seen.count(3) ? seen.at(3) : 0;
  };
  // Taken after the stall is set, so any rise above it means that another request has reached a
  // meter that no longer answers.
  const int before = polls();
  // The next poll is now blocked for up to a minute in the server.
  ASSERT_TRUE(quorvex::testing::eventually([&] { return polls() > before; }));
  EXPECT_EQ(quorvex::testing::HttpClient("127.0.0.1", server.port()).get("/healthz").status, 200);
  EXPECT_TRUE(server.terminate_within(std::chrono::seconds(10)));
}

// How an electrician commissions a meter map: one reading now, each point's
// registers and value; a meter that refuses says why and fails the command.
TEST(AdminTelemetry, ListAndTestPrintTheMeterMapAndOneReading) {
  using meter_simulator::MeterSimulator;
  using meter_simulator::Misbehaviour;
  MeterSimulator meter(six_point_meter(0), *meter_simulator::scenario_named("steady"));
  TempDir dir;
  dir.write("q.json", R"({"telemetry": {"sources": [
    {"id": "room-1", "name": "1号配电室", "site_type": "park", "protocol": "modbus-tcp",
     "host": "127.0.0.1", "port": )" +
                          std::to_string(meter.port()) + R"(,
     "points": {"voltage": {"address": 0, "type": "float32"},
                "power_factor": {"table": "input", "address": 10, "type": "int16", "scale": 0.001}}},
    {"id": "plant", "site_type": "factory", "protocol": "mqtt", "url": "mqtt://127.0.0.1",
     "topic": "site/plant", "fields": {"voltage": "Ua"}}]}})");
  const std::string config = (dir.path() / "q.json").string();
  const std::string data = (dir.path() / "data").string();

  // The first source sets neither a unit nor "poll_seconds", so "unit 1" and "30" in the expected
  // line are defaults.
  const auto list = run_program({"admin", "telemetry", "list", "--config", config, "--data", data});
  EXPECT_EQ(list.exit_status, 0) << list.err;
  EXPECT_NE(list.out.find("room-1\t1号配电室\tpark\tmodbus-tcp\t127.0.0.1:" +
                          std::to_string(meter.port()) + " unit 1\t30\tvoltage,power_factor\n"),
            std::string::npos)
      << list.out;
  // Without a "name" the id is printed in its place, hence "plant" twice. The URL gives no port,
  // and the list shows MQTT's usual 1883.
  EXPECT_NE(list.out.find("plant\tplant\tfactory\tmqtt\tmqtt://127.0.0.1:1883 site/plant"),
            std::string::npos)
      << list.out;

  const auto test =
      run_program({"admin", "telemetry", "test", "room-1", "--config", config, "--data", data});
  EXPECT_EQ(test.exit_status, 0) << test.err;
  // A float32 fills two 16-bit registers, high word first: 0x435C 0x0000 is 0x435C0000, which is
  // 220.
  EXPECT_NE(test.out.find("0x435C 0x0000   = 220 V"), std::string::npos) << test.out;
  // 0x03B6 is 950, and the scale of 0.001 makes it 0.95.
  EXPECT_NE(test.out.find("input 10      int16    0x03B6          = 0.95"), std::string::npos)
      << test.out;

  // The simulator now answers with Modbus exception 2. The message names registers 0-1 because the
  // float32 voltage at address 0 takes both, and the exact comparison leaves no room for a second
  // line about the input register.
  meter.misbehave(Misbehaviour::exception, 2);
  const auto refused =
      run_program({"admin", "telemetry", "test", "room-1", "--config", config, "--data", data});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.err,
            "quorvex-server: room-1: exception: illegal data address (exception 2) reading holding "
            "registers 0-1\n");

  const auto unknown =
      run_program({"admin", "telemetry", "test", "room-9", "--config", config, "--data", data});
  EXPECT_EQ(unknown.exit_status, 1);
  EXPECT_EQ(unknown.err, "quorvex-server: no telemetry source \"room-9\" in the configuration\n");
}

// For an MQTT source the test waits for the first good message on the topic.
TEST(AdminTelemetry, TestOnAnMqttSourcePrintsItsFirstMessage) {
  MosquittoBroker broker;
  // The message is published before the command subscribes, and MQTT delivers such an earlier
  // message to a late subscriber only if it was retained. The key "other" has no entry in
  // "fields", so the message must still be accepted with a key the map doesn't know.
  Publisher(broker.port())
      .publish("site/plant/telemetry", R"({"Ua": 230.5, "PF": 0.93, "other": 1})", true);
  TempDir dir;
  dir.write("q.json", R"({"telemetry": {"sources": [
    {"id": "plant", "name": "二号厂房", "site_type": "factory", "protocol": "mqtt",
     "url": "mqtt://127.0.0.1:)" +
                          std::to_string(broker.port()) + R"(", "topic": "site/plant/telemetry",
     "fields": {"voltage": "Ua", "power_factor": "PF"}}]}})");
  const auto test =
      run_program({"admin", "telemetry", "test", "plant", "--config",
                   (dir.path() / "q.json").string(), "--data", (dir.path() / "data").string()});
  EXPECT_EQ(test.exit_status, 0) << test.err;
  EXPECT_NE(test.out.find("plant (二号厂房): mqtt mqtt://127.0.0.1:"), std::string::npos)
      << test.out;
  // "fields" maps a quantity to its key in the message, so the value under "Ua" is printed as
  // voltage with its unit, and "PF" as a power factor without one.
  EXPECT_NE(test.out.find("voltage       Ua            = 230.5 V\n"), std::string::npos)
      << test.out;
  EXPECT_NE(test.out.find("power_factor  PF            = 0.93\n"), std::string::npos) << test.out;
}

}  // namespace
}  // namespace quorvex::server::telemetry
