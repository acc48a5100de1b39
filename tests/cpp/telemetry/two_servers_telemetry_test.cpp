// Two quorvex-server processes on one real PostgreSQL database with the same
// meter configured: exactly one polls it, both answer from the database and
// stream its samples live, and when the poller is killed the other takes
// over within two intervals without the two ever polling side by side. The
// same holds for an MQTT source: exactly one of them stores each message.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "meter_fixture.hpp"
#include "meter_simulator.hpp"
#include "mosquitto_broker.hpp"
#include "support/api_client.hpp"
#include "support/eventually.hpp"
#include "support/http_client.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_postgres.hpp"

namespace quorvex::server::telemetry {
namespace {

using meter_simulator::MeterSimulator;
using nlohmann::json;
using quorvex::server::testing::ApiClient;
using quorvex::server::testing::bearer;
using quorvex::testing::eventually;
using quorvex::testing::query_postgres;
using quorvex::testing::ServerProcess;

constexpr std::int64_t kIntervalMs = 2000;

std::string server_log(const ServerProcess& server) {
  std::ifstream file(server.data_dir() / "server-stderr.txt");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

bool polls(const ServerProcess& server, const std::string& source = "room-1") {
  return server_log(server).find(source + ": polling: this server polls the source") !=
         std::string::npos;
}

// Two servers on one fresh database, both with the same `telemetry` section.
struct TwoServers {
  void start(const std::string& telemetry_config) {
    config.write("q.json", telemetry_config);
    const std::map<std::string, std::string> environment = {{"QUORVEX_DATABASE_URL", url},
                                                            {"QUORVEX_TRIAL_MEMBERSHIP", "1"}};
    const std::vector<std::string> arguments = {"--config", (config.path() / "q.json").string()};
    std::thread start_a([&] { a = std::make_unique<ServerProcess>(environment, arguments); });
    std::thread start_b([&] { b = std::make_unique<ServerProcess>(environment, arguments); });
    start_a.join();
    start_b.join();
  }

  // The stored sample times of `source`, oldest first.
  std::vector<std::int64_t> sample_times(const std::string& source = "room-1") const {
    std::vector<std::int64_t> times;
    for (const std::string& at :
         query_postgres(url, "SELECT at_ms FROM telemetry_samples WHERE source = '" + source +
                                 "' ORDER BY at_ms")) {
      times.push_back(std::stoll(at));
    }
    return times;
  }

  quorvex::testing::TempDir config;
  std::string url = quorvex::testing::TestPostgres::shared().create_database();
  std::unique_ptr<ServerProcess> a, b;
};

struct TwoPollingServers : ::testing::Test, TwoServers {
  TwoPollingServers() : meter(six_point_meter(0), *meter_simulator::scenario_named("steady")) {
    start(R"({"telemetry": {"sources": [
      {"id": "room-1", "name": "1号配电室", "site_type": "park", "protocol": "modbus-tcp",
       "host": "127.0.0.1", "port": )" +
          std::to_string(meter.port()) + R"(, "poll_seconds": )" +
          std::to_string(kIntervalMs / 1000) + R"(,
       "points": {"voltage": {"address": 0, "type": "float32"},
                  "frequency": {"address": 2, "type": "float32"}}}]}})");
    token = ApiClient(a->port()).register_user(
        {{"email", "two-walls@example.com"}, {"password", "one meter two servers"}});
  }

  json get(const ServerProcess& server, const std::string& path) {
    const auto answer = ApiClient(server.port()).get(path, bearer(token));
    EXPECT_EQ(answer.status, 200) << path << ": " << answer.body;
    return answer.json();
  }

  MeterSimulator meter;
  std::string token;
};

TEST_F(TwoPollingServers, OnePollsBothAnswerAndTheOtherTakesOverWhenItDies) {
  ASSERT_TRUE(eventually([&] { return sample_times().size() >= 4; }, 30));
  ASSERT_NE(polls(*a), polls(*b)) << "a:\n" << server_log(*a) << "b:\n" << server_log(*b);
  std::unique_ptr<ServerProcess>& poller = polls(*a) ? a : b;
  std::unique_ptr<ServerProcess>& standby = polls(*a) ? b : a;
  EXPECT_NE(server_log(*standby).find("room-1: standby: another server polls the source"),
            std::string::npos);

  // Both answer from the database; the standby knows the source is online
  // from the samples the poller announced.
  const json from_poller = get(*poller, "/api/telemetry/latest?source=room-1");
  const json from_standby = get(*standby, "/api/telemetry/latest?source=room-1");
  ASSERT_FALSE(from_standby["sample"].is_null()) << from_standby;
  EXPECT_NEAR(from_standby["sample"]["values"]["voltage"].get<double>(), 220, 1e-9);
  EXPECT_TRUE(eventually(
      [&] { return get(*standby, "/api/telemetry/sources")["sources"][0]["state"] == "online"; }));
  EXPECT_FALSE(from_poller["sample"].is_null());

  // A stream on the standby gets the new samples live (beyond the newest one
  // every stream opens with).
  quorvex::testing::HttpClient client("127.0.0.1", standby->port());
  client.set_timeout(std::chrono::seconds(30));
  quorvex::testing::ClientRequest request;
  request.path = "/api/telemetry/stream?source=room-1";
  request.headers = bearer(token);
  int samples_streamed = 0;
  request.keep_reading = [&](const std::string& body) {
    samples_streamed = 0;
    for (auto at = body.find("event: sample"); at != std::string::npos;
         at = body.find("event: sample", at + 1)) {
      ++samples_streamed;
    }
    return samples_streamed < 3;
  };
  EXPECT_EQ(client.send(request).status, 200);
  EXPECT_EQ(samples_streamed, 3);

  // One poller only: never two samples within half an interval of each other.
  const std::vector<std::int64_t> before = sample_times();
  for (std::size_t i = 1; i < before.size(); ++i) {
    EXPECT_GE(before[i] - before[i - 1], kIntervalMs / 2) << "samples " << i - 1 << " and " << i;
  }

  poller->kill_now();
  ASSERT_TRUE(eventually([&] { return polls(*standby); }, 30)) << server_log(*standby);
  const std::int64_t last_before_kill = sample_times().back();
  ASSERT_TRUE(eventually([&] { return sample_times().size() >= before.size() + 4; }, 30));

  // The take-over: the first sample after the kill came within two intervals
  // (and the time of one poll) of the dead server's last.
  const std::vector<std::int64_t> after = sample_times();
  const auto first_new = std::upper_bound(after.begin(), after.end(), last_before_kill);
  ASSERT_NE(first_new, after.end());
  EXPECT_LE(*first_new - last_before_kill, 2 * kIntervalMs + 500);
  for (auto it = first_new + 1; it != after.end(); ++it) {
    EXPECT_GE(*it - *(it - 1), kIntervalMs / 2);
  }
  // Every sample once (the times are distinct), and the survivor serves the
  // samples it now polls itself.
  EXPECT_EQ(query_postgres(url, "SELECT count(*) - count(DISTINCT at_ms) FROM telemetry_samples"),
            std::vector<std::string>{"0"});
  const json newest = get(*standby, "/api/telemetry/latest?source=room-1")["sample"];
  ASSERT_FALSE(newest.is_null());
  EXPECT_LT(newest["age_seconds"].get<double>(), 2.0 * kIntervalMs / 1000);
}

// Both servers follow the topic; only the lock holder stores, so every
// message is stored once, before and after the holder is killed.
TEST(TwoServersOnMqtt, EachMessageIsStoredOnceByWhicheverServerHoldsTheSource) {
  MosquittoBroker broker;
  TwoServers servers;
  servers.start(R"({"telemetry": {"sources": [
    {"id": "plant", "name": "二号厂房", "site_type": "factory", "protocol": "mqtt",
     "url": ")" +
                broker.url() + R"(", "topic": "site/plant/telemetry",
     "fields": {"voltage": "Ua"}}]}})");
  const auto subscribed = [](const ServerProcess& server) {
    return server_log(server).find("plant: connected: ") != std::string::npos;
  };
  ASSERT_TRUE(eventually(
      [&] {
        return subscribed(*servers.a) && subscribed(*servers.b) &&
               polls(*servers.a, "plant") != polls(*servers.b, "plant");
      },
      30))
      << server_log(*servers.a) << server_log(*servers.b);
  std::unique_ptr<ServerProcess>& holder = polls(*servers.a, "plant") ? servers.a : servers.b;
  std::unique_ptr<ServerProcess>& other = polls(*servers.a, "plant") ? servers.b : servers.a;

  Publisher publisher(broker.port());
  int published = 0;
  // One message at a time, each published once the one before is stored, so
  // each server stamps it with its own arrival time: a server storing what it
  // should leave to the other then adds a row of its own (two copies stamped in
  // the same millisecond would be kept once by the primary key; over two hundred
  // messages a stray copy shows).
  const auto publish_and_wait = [&](int count) {
    for (int i = 0; i < count; ++i) {
      const std::string volts = std::to_string(200 + published++);
      publisher.publish("site/plant/telemetry", R"({"Ua": )" + volts + "}", false);
      if (!eventually(
              [&] {
                return query_postgres(
                           servers.url,
                           "SELECT count(*) FROM telemetry_samples WHERE voltage = " + volts)
                           .at(0) != "0";
              },
              30)) {
        return false;
      }
    }
    return true;
  };
  ASSERT_TRUE(publish_and_wait(200));
  EXPECT_EQ(servers.sample_times("plant").size(), 200u);

  holder->kill_now();
  ASSERT_TRUE(eventually([&] { return polls(*other, "plant"); }, 30)) << server_log(*other);
  ASSERT_TRUE(publish_and_wait(50));
  EXPECT_EQ(servers.sample_times("plant").size(), 250u);
  EXPECT_EQ(query_postgres(servers.url, "SELECT count(DISTINCT voltage) FROM telemetry_samples"),
            std::vector<std::string>{"250"});
}

}  // namespace
}  // namespace quorvex::server::telemetry
