// MQTT sources: payloads to samples (a table), and a subscriber on a real
// mosquitto broker that stores good messages, counts and logs malformed
// ones without storing them, and reconnects when the broker comes back.
#include <gtest/gtest.h>

#include "meter_fixture.hpp"
#include "mosquitto_broker.hpp"
#include "support/temp_dir.hpp"
#include "telemetry/mqtt_payload.hpp"
#include "telemetry/mqtt_subscriber.hpp"
#include "telemetry/sqlite_sample_store.hpp"

namespace quorvex::server::telemetry {
namespace {

using namespace std::chrono_literals;

// Checks MQTT sources at two levels: read_payload alone on a table of payloads, then a subscriber
// connected to a live broker. Both use the field map built here, which names only voltage and
// power factor, so a payload needs just those two. In the live test, messages go from the
// publisher through the broker to the subscriber, and the outcome is read from the store, the
// malformed count, the status and the log. The broker is then stopped and started on the same port
// to see the subscriber return.
MqttSource plant_fields() {
  MqttSource mqtt;
  mqtt.fields[static_cast<std::size_t>(Quantity::voltage)] = "Ua";
  mqtt.fields[static_cast<std::size_t>(Quantity::power_factor)] = "PF";
  return mqtt;
}

// Errors are compared whole, so a change of wording in read_payload shows up here. Unmapped fields
// are ignored, a number in quotes is not converted, and null counts as a wrong type, not as
// missing. 1e999 does not fit a double and is refused as bad JSON, before any range check.
TEST(MqttPayload, FieldsToReadingsAndEveryWayToBeMalformed) {
  const struct {
    const char* payload;
    const char* error;  // "" for a good one
  } cases[] = {
      {R"({"Ua": 230.5, "PF": 0.93, "extra": "ignored"})", ""},
      {R"({"Ua": 230, "PF": 1})", ""},
      {"Ua=230", "payload is not a JSON object"},
      {"[230, 0.9]", "payload is not a JSON object"},
      {"", "payload is not a JSON object"},
      {R"({"Ua": 230})", R"(field "PF" (power_factor) is missing)"},
      {R"({"Ua": "230", "PF": 0.9})", R"(field "Ua" (voltage) is not a number)"},
      {R"({"Ua": null, "PF": 0.9})", R"(field "Ua" (voltage) is not a number)"},
      {R"({"Ua": 230, "PF": 1.5})", "power_factor: 1.5 is outside -1 to 1"},
      {R"({"Ua": -5, "PF": 0.9})", "voltage: -5 is outside 0 to 1e+06 V"},
      {R"({"Ua": 1e999, "PF": 0.9})", "payload is not a JSON object"},
  };
  const MqttSource mqtt = plant_fields();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    const PayloadReading reading = read_payload(mqtt, c.payload);
    EXPECT_EQ(reading.error, c.error);
  }
  const PayloadReading good = read_payload(mqtt, R"({"Ua": 230.5, "PF": 0.93})");
  EXPECT_EQ(good.values[static_cast<std::size_t>(Quantity::voltage)], 230.5);
  EXPECT_EQ(good.values[static_cast<std::size_t>(Quantity::power_factor)], 0.93);
  // A quantity with no field name in the map stays empty and is not an error.
  EXPECT_FALSE(good.values[static_cast<std::size_t>(Quantity::thd)]);
  // One byte over the limit of 65536. Spaces alone are not a JSON object either, so this text also
  // shows that the size is checked before parsing.
  EXPECT_EQ(read_payload(mqtt, std::string(kMaxMqttPayloadBytes + 1, ' ')).error,
            "payload of 65537 bytes is too large");
}

TEST(MqttSubscriber, StoresGoodMessagesCountsMalformedOnesAndReconnects) {
  MosquittoBroker broker;
  quorvex::testing::TempDir dir;
  SqliteSampleStore store(dir.path() / "quorvex.db");
  SourceConfig source;
  source.id = "plant";
  source.site_type = "factory";
  source.poll_seconds = 1;
  MqttSource mqtt = plant_fields();
  mqtt.host = "127.0.0.1";
  mqtt.port = broker.port();
  mqtt.topic = "site/plant/telemetry";
  source.link = mqtt;
  SourceStatus status(1s);
  WatchedLog log;
  std::mutex mutex;
  std::condition_variable changed;
  int stored = 0;
  SampleWriter writer(store, log, log.writer_mutex());
  MqttNetwork network;
  // Declared after all it refers to, so it is destroyed before the writer, the network, the log
  // and the variables its callback captures.
  MqttSubscriber subscriber(source, network, writer, status, log, log.writer_mutex(),
                            [&](const Sample&) {
                              std::lock_guard lock(mutex);
                              ++stored;
                              changed.notify_all();
                            });
  ASSERT_TRUE(log.wait_for("telemetry: plant: connected: 127.0.0.1:", 10s)) << log.text();
  // "connected" comes once the subscription holds: nothing published after it is missed.
  Publisher publisher(broker.port());
  // Counts from the start of the test, so samples stored before the call are included.
  const auto wait_stored = [&](int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return stored >= count; });
  };
  const std::int64_t first = 0;

  // Voltages run from 220 to 239, all within range, so each message becomes a sample.
  for (int i = 0; i < 20; ++i) {
    publisher.publish("site/plant/telemetry",
                      R"({"Ua": )" + std::to_string(220 + i) + R"(, "PF": 0.95})");
  }
  // Three ways to be malformed: not JSON, a mapped field missing, and a power factor out of range.
  publisher.publish("site/plant/telemetry", "not json");
  publisher.publish("site/plant/telemetry", R"({"Ua": 230})");
  publisher.publish("site/plant/telemetry", R"({"Ua": 230, "PF": 7})");
  publisher.publish("site/plant/telemetry", R"({"Ua": 250, "PF": 0.95})");  // a marker after them
  // 20 from the loop plus the marker. The broker keeps the order of one publisher's messages on a
  // topic, so once the marker is stored the three bad ones have been handled and the count below
  // is final.
  ASSERT_TRUE(wait_stored(static_cast<int>(first) + 21));
  EXPECT_EQ(subscriber.malformed(), 3);
  EXPECT_EQ(store.samples("plant", 0, INT64_MAX).size(), static_cast<std::size_t>(first + 21));
  // 250 is above anything the loop sent, so the newest sample can only be the marker.
  EXPECT_EQ(store.latest("plant")->values[static_cast<std::size_t>(Quantity::voltage)], 250);
  const std::string text = log.text();
  EXPECT_NE(text.find("telemetry: plant: malformed payload: payload is not a JSON object"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("telemetry: plant: malformed payload: power_factor: 7 is outside -1 to 1"),
            std::string::npos)
      << text;
  // The marker is the first good message after the malformed ones, and it ends the trouble they
  // began; the broker has not been stopped yet.
  EXPECT_NE(text.find("telemetry: plant: recovered"), std::string::npos) << text;

  broker.stop();
  ASSERT_TRUE(log.wait_for("telemetry: plant: lost: the connection to the broker was lost", 10s))
      << log.text();
  // The status holds the bare reason, without the source and kind that the log line puts before
  // it.
  EXPECT_EQ(status.snapshot(Clock::now()).last_error, "the connection to the broker was lost");
  broker.start();
  // Connected twice in all: the first time and after the broker came back.
  EXPECT_TRUE(log.wait_for_count("telemetry: plant: connected: ", 2, 20s)) << log.text();
}

}  // namespace
}  // namespace quorvex::server::telemetry
