// /api/telemetry/* on the real server polling the meter simulator: members
// only, the sources without credentials, the newest sample, history buckets
// from stored samples, the 400s, and the live stream.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <thread>

#include "meter_fixture.hpp"
#include "meter_simulator.hpp"
#include "support/api_client.hpp"
#include "support/eventually.hpp"
#include "support/http_client.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"
#include "telemetry/iso_time.hpp"
#include "telemetry/sqlite_sample_store.hpp"

namespace quorvex::server::telemetry {
namespace {

using json = nlohmann::json;
using meter_simulator::MeterSimulator;
using quorvex::server::testing::ApiClient;
using quorvex::server::testing::bearer;
using quorvex::testing::ServerProcess;
using quorvex::testing::TempDir;

// Drives a real server over HTTP while it polls a simulated meter, and checks what the telemetry
// routes return. Readings go from the simulator through the server's poller to the latest, history
// and stream answers, and tests that need a live reading first wait until has_sample() is true.
// The fixture registers one user, whose token get() sends with each request. This helper takes the
// steady scenario's readings at time 0 and replaces only the voltage, so a test knows which value
// to expect and can change it while the server runs.
Readings steady_with_voltage(double volts) {
  Readings values = (*meter_simulator::scenario_named("steady"))(0);
  values[static_cast<std::size_t>(Quantity::voltage)] = volts;
  return values;
}

// GoogleTest builds a new fixture for each test, so revoking the member, changing the meter or
// stopping the server in one test doesn't reach the next. The constructor's order matters: the
// meter's port goes into the configuration, the server reads that file at start, and registering
// needs the server's port.
class TelemetryApi : public ::testing::Test {
 protected:
  TelemetryApi() : meter(six_point_meter(0), [](double) { return steady_with_voltage(220); }) {
    // The second source names a broker on port 1 and is expected to have no sample throughout. Its
    // username and password are there for the credentials test to search for, so changing them
    // here means changing them there too.
    config.write("q.json", R"({"telemetry": {"sources": [
      {"id": "room-1", "name": "1号配电室", "site_type": "park", "protocol": "modbus-tcp",
       "host": "127.0.0.1", "port": )" +
                               std::to_string(meter.port()) + R"(, "poll_seconds": 1,
       "timeout_ms": 500,
       "points": {"voltage": {"address": 0, "type": "float32"},
                  "frequency": {"address": 2, "type": "float32"},
                  "thd": {"address": 4, "type": "uint16", "scale": 0.1}}},
      {"id": "plant", "name": "二号厂房", "site_type": "factory", "protocol": "mqtt",
       "url": "mqtt://127.0.0.1:1", "topic": "site/plant", "username": "meter-user",
       "password": "s3cret-broker-pass", "fields": {"voltage": "Ua"}}]}})");
    // No step grants the new user a membership, though get() expects 200 for that user by default.
    // This trial setting is the only membership input the server is given.
    server = std::make_unique<ServerProcess>(
        std::map<std::string, std::string>{{"QUORVEX_TRIAL_MEMBERSHIP", "1"}},
        std::vector<std::string>{"--config", (config.path() / "q.json").string()});
    token = ApiClient(server->port())
                .register_user(
                    {{"email", "meter-reader@example.com"}, {"password", "transformer bay"}});
  }

  // A wrong status is recorded as a failure but doesn't stop the test, and the body is still
  // parsed as JSON. Requests meant to be refused must pass their expected status. Inside
  // eventually(), even one unexpected status fails the test, although a later attempt succeeds.
  json get(const std::string& path, int expected_status = 200) {
    const auto answer = ApiClient(server->port()).get(path, bearer(token));
    EXPECT_EQ(answer.status, expected_status) << path << ": " << answer.body;
    return answer.json();
  }

  // The route answers 200 with a null sample until the first good reading, so this can be polled
  // without causing failures.
  bool has_sample() { return !get("/api/telemetry/latest?source=room-1")["sample"].is_null(); }

  // Members are destroyed in reverse order: the server goes first, while the meter it polls and
  // the directory with its configuration still exist.
  MeterSimulator meter;
  TempDir config;
  std::unique_ptr<ServerProcess> server;
  std::string token;
};

TEST_F(TelemetryApi, OnlyMembersAreAnsweredAsTheAiRoutesAnswer) {
  // Each path that needs a source names a valid one, so the refusals below can't come from a bad
  // query.
  const char* paths[] = {"/api/telemetry/sources", "/api/telemetry/latest?source=room-1",
                         "/api/telemetry/history?source=room-1",
                         "/api/telemetry/stream?source=room-1"};
  ApiClient api(server->port());
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(api.get(path).status, 401);
    EXPECT_EQ(api.get(path, bearer("not-a-token")).status, 401);
  }
  // The membership is revoked while the server runs and the token stays the same. The token still
  // identifies the user, so the answer becomes 402 and not 401, which shows that membership is
  // looked up after login.
  ASSERT_EQ(server->admin({"revoke-member", "meter-reader@example.com"}).exit_status, 0);
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    const auto answer = api.get(path, bearer(token));
    EXPECT_EQ(answer.status, 402);
    // The same answer as the AI proxy gives a non-member.
    EXPECT_EQ(answer.body, api.post_json("/api/proxy", json::object(), bearer(token)).body);
  }
}

TEST_F(TelemetryApi, SourcesCarryStateAndLogButNoCredentials) {
  ASSERT_TRUE(quorvex::testing::eventually([&] { return has_sample(); }));
  const auto answer = ApiClient(server->port()).get("/api/telemetry/sources", bearer(token));
  ASSERT_EQ(answer.status, 200);
  for (const char* secret : {"s3cret-broker-pass", "meter-user", "mqtt://"}) {
    EXPECT_EQ(answer.body.find(secret), std::string::npos) << secret;
  }
  const json sources = answer.json()["sources"];
  ASSERT_EQ(sources.size(), 2u);
  const json& room = sources[0];
  EXPECT_EQ(room["id"], "room-1");
  EXPECT_EQ(room["name"], "1号配电室");
  EXPECT_EQ(room["site_type"], "park");
  EXPECT_EQ(room["protocol"], "modbus-tcp");
  EXPECT_EQ(room["poll_seconds"], 1);
  EXPECT_EQ(room["state"], "online");
  EXPECT_TRUE(parse_iso_time_ms(room["last_sample_at"].get<std::string>()));
  EXPECT_EQ(room["log"][0]["kind"], "connected");
}

TEST_F(TelemetryApi, LatestIsTheNewestGoodSampleWithItsAge) {
  ASSERT_TRUE(quorvex::testing::eventually([&] { return has_sample(); }));
  const json latest = get("/api/telemetry/latest?source=room-1")["sample"];
  EXPECT_NEAR(latest["values"]["voltage"].get<double>(), 220, 1e-4);
  // The point is a uint16 with scale 0.1, so 2.5 travels as register value 25. The tolerance
  // allows for rounding in the scaling.
  EXPECT_NEAR(latest["values"]["thd"].get<double>(), 2.5, 1e-9);
  EXPECT_FALSE(latest["values"].contains("temperature"));  // not in this meter map
  EXPECT_GE(latest["age_seconds"].get<double>(), 0);
  EXPECT_LT(latest["age_seconds"].get<double>(), 60);
  // A configured source without samples is no error: the status is 200 and the sample is null.
  EXPECT_TRUE(get("/api/telemetry/latest?source=plant")["sample"].is_null());
}

TEST_F(TelemetryApi, HistoryBucketsStoredSamples) {
  // A past hour the poller never writes into: 60 samples a minute apart.
  const std::int64_t start = *parse_iso_time_ms("2026-12-01T10:00:00Z");
  {
    // Writes straight into the running server's database, under the id the poller also uses; only
    // the time range keeps the two sets of samples apart. The inner block closes this store before
    // the history is requested.
    SqliteSampleStore store(server->data_dir() / "quorvex.db");
    for (int i = 0; i < 60; ++i) {
      Sample sample;
      sample.source = "room-1";
      sample.at_ms = start + i * 60'000;
      sample.values[static_cast<std::size_t>(Quantity::voltage)] = 200.0 + i;
      store.add(sample);
    }
  }
  // 19:00 at +08:00 is 11:00Z, so the range is one hour, and 3600 s in 4 points gives buckets of
  // 900 s. The plus sign is sent as %2B because a bare + in a query can be read as a space.
  const json answer = get(
      "/api/telemetry/"
      "history?source=room-1&from=2026-12-01T10:00:00Z&to=2026-12-01T19:00:00%2B08:00&points=4");
  EXPECT_EQ(answer["bucket_seconds"], 900);
  const json& buckets = answer["buckets"];
  ASSERT_EQ(buckets.size(), 4u);
  EXPECT_EQ(buckets[0]["at"], "2026-12-01T10:00:00.000Z");
  EXPECT_EQ(buckets[0]["samples"], 15);
  // Bucket 0 holds minutes 0 to 14, so 200 to 214 V with a mean of 207. Bucket 3 starts at minute
  // 45 and ends with minute 59, hence its maximum of 259.
  EXPECT_EQ(buckets[0]["values"]["voltage"],
            json({{"min", 200.0}, {"mean", 207.0}, {"max", 214.0}}));
  EXPECT_EQ(buckets[3]["at"], "2026-12-01T10:45:00.000Z");
  EXPECT_EQ(buckets[3]["values"]["voltage"]["max"], 259.0);
}

TEST_F(TelemetryApi, BadQueriesSayWhatIsWrong) {
  // The values 0 and 2001 lie just outside the allowed range, and "12x" must be refused as a
  // whole, not read as 12. The second time is complete but for its zone, which is required.
  const struct {
    const char* query;
    const char* error;
  } cases[] = {
      {"", "source is missing: name a source from /api/telemetry/sources"},
      {"source=room-9", "unknown source \"room-9\""},
      {"source=room-1&from=yesterday",
       "from is not a time: use ISO 8601 with a zone, as 2027-01-02T03:04:05Z"},
      {"source=room-1&to=2027-01-02T03:04:05",
       "to is not a time: use ISO 8601 with a zone, as 2027-01-02T03:04:05Z"},
      {"source=room-1&from=2027-01-02T00:00:00Z&to=2027-01-01T00:00:00Z", "from is after to"},
      {"source=room-1&points=0", "points must be a whole number from 1 to 2000"},
      {"source=room-1&points=2001", "points must be a whole number from 1 to 2000"},
      {"source=room-1&points=12x", "points must be a whole number from 1 to 2000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(get(std::string("/api/telemetry/history?") + c.query, 400)["error"], c.error);
  }
  EXPECT_EQ(get("/api/telemetry/latest?source=nope", 400)["error"], "unknown source \"nope\"");
  // A bad stream request is answered with a plain JSON error and status 400, before any event
  // stream begins.
  EXPECT_EQ(get("/api/telemetry/stream", 400)["error"],
            "source is missing: name a source from /api/telemetry/sources");
}

TEST_F(TelemetryApi, TheStreamFollowsTheMeterAndEndsWithAnErrorOnShutdown) {
  ASSERT_TRUE(quorvex::testing::eventually([&] { return has_sample(); }));
  quorvex::testing::HttpClient client("127.0.0.1", server->port());
  client.set_timeout(std::chrono::seconds(30));
  quorvex::testing::ClientRequest request;
  request.path = "/api/telemetry/stream?source=room-1";
  request.headers = bearer(token);
  bool changed = false;
  // Returning false ends the request. The meter starts at 220 V, so 235.0 can appear only once a
  // reading taken after the change has come down the stream.
  request.keep_reading = [&](const std::string& body) {
    if (body.find("\"voltage\":235.0") == std::string::npos) return true;
    changed = true;
    return false;
  };
  // The change is made on another thread because send() keeps this one busy until the callback has
  // seen the new voltage.
  std::thread change([&] { meter.set_scenario([](double) { return steady_with_voltage(235); }); });
  const auto followed = client.send(request);
  change.join();
  EXPECT_EQ(followed.status, 200);
  EXPECT_TRUE(changed) << followed.body;
  EXPECT_NE(followed.body.find("event: state\ndata: {"), std::string::npos);
  EXPECT_NE(followed.body.find("\"state\":\"online\""), std::string::npos);

  // A stream open while the server stops gets the closing error event.
  std::string seen;
  // Set by the reader thread and polled by this one, hence atomic.
  std::atomic<bool> streaming{false};
  std::thread reader([&] {
    // The same request is sent again with a callback that never asks to stop, so the stream stays
    // open until the server ends it.
    request.keep_reading = [&](const std::string& body) {
      seen = body;
      streaming = true;
      return true;
    };
    client.send(request);
  });
  // The server is stopped only after data has arrived, so that the shutdown meets a stream that is
  // really open.
  ASSERT_TRUE(quorvex::testing::eventually([&] { return streaming.load(); }));
  EXPECT_TRUE(server->terminate_within(std::chrono::seconds(10)));
  // `seen` is a plain string written by the reader thread, so it may be read only after the join.
  reader.join();
  EXPECT_NE(seen.find("event: error\ndata: {\"error\":{\"message\":"), std::string::npos) << seen;
  EXPECT_NE(seen.find("\"code\":\"server_stopping\""), std::string::npos) << seen;
}

}  // namespace
}  // namespace quorvex::server::telemetry
