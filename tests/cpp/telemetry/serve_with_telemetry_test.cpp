// The server program with meters configured: a bad meter map stops `serve`
// with one line naming the source and the field; a good one starts the
// telemetry module on the server's database.
#include <gtest/gtest.h>

#include "db/sqlite.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"

namespace quorvex::server::telemetry {
namespace {

using quorvex::testing::run_program;
using quorvex::testing::ServerProcess;
using quorvex::testing::TempDir;

constexpr const char* kGoodConfig = R"({"telemetry": {"retention_days": 7, "sources": [
  {"id": "room-1", "name": "1号配电室", "site_type": "park", "protocol": "modbus-tcp",
   "host": "127.0.0.1", "port": 1502, "poll_seconds": 30,
   "points": {"voltage": {"address": 0, "type": "float32"}}}]}})";

TEST(ServeWithTelemetry, ABadMeterMapStopsTheServerWithOneLine) {
  TempDir dir;
  dir.write("q.json", R"({"telemetry": {"sources": [
    {"id": "room-1", "site_type": "park", "protocol": "modbus-tcp", "host": "127.0.0.1",
     "points": {"voltage": {"address": 0, "type": "double"}}}]}})");
  const auto result =
      run_program({"serve", "--listen", "127.0.0.1:0", "--data", (dir.path() / "data").string(),
                   "--config", (dir.path() / "q.json").string()});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            "quorvex-server: configuration: telemetry source \"room-1\": \"points.voltage.type\" "
            "must be one of uint16, int16, uint32, int32, float32\n");
  EXPECT_EQ(result.out, "");
}

TEST(ServeWithTelemetry, AGoodOneStartsOnTheServersDatabase) {
  TempDir dir;
  dir.write("q.json", kGoodConfig);
  ServerProcess server({}, {"--config", (dir.path() / "q.json").string()});
  EXPECT_NE(server.start_line().find("telemetry: 1 source, samples kept 7 days"), std::string::npos)
      << server.start_line();
  Connection raw(server.data_dir() / "quorvex.db");
  auto version = raw.prepare("SELECT version FROM telemetry_schema");
  EXPECT_TRUE(version->step());
}

}  // namespace
}  // namespace quorvex::server::telemetry
