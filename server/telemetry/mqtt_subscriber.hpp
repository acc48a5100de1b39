// Follows one MQTT source with libmosquitto: subscribes to its topic, turns
// each message into a sample for the batch writer, and keeps the source's
// status. The server's MQTT network thread runs the connection and reconnects
// with a back-off doubling up to a minute; the HTTP threads never wait for the
// broker, and the network thread never waits for the database. A sample
// counts as stored (the status, the streams) once its batch has committed.
// mqtts:// checks the broker's certificate against the system's authorities.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>

#include "telemetry/mqtt_network.hpp"
#include "telemetry/sample_writer.hpp"
#include "telemetry/source_status.hpp"
#include "telemetry/telemetry_config.hpp"

struct mosquitto;
struct mosquitto_message;

namespace quorvex::server::telemetry {

class MqttSubscriber {
 public:
  using SampleStored = std::function<void(const Sample&)>;
  // Asked for each message: false while another server stores this source's
  // messages (the message is left to it). Must not block. None: always this server.
  using MayStore = std::function<bool()>;

  MqttSubscriber(const SourceConfig& source, MqttNetwork& network, SampleWriter& writer,
                 SourceStatus& status, std::ostream& log, std::mutex& log_mutex,
                 SampleStored stored = {}, MayStore may_store = {});
  ~MqttSubscriber();
  MqttSubscriber(const MqttSubscriber&) = delete;
  MqttSubscriber& operator=(const MqttSubscriber&) = delete;

  // Messages stored, refused as malformed, and dropped because the writer's
  // queue was full (the database far behind), since the start.
  std::int64_t stored() const { return stored_count_.load(); }
  std::int64_t malformed() const { return malformed_count_.load(); }
  std::int64_t dropped() const { return dropped_count_.load(); }

 private:
  static void on_connect(mosquitto* client, void* self, int result);
  static void on_subscribe(mosquitto* client, void* self, int id, int count, const int* granted);
  static void on_disconnect(mosquitto* client, void* self, int result);
  static void on_message(mosquitto* client, void* self, const mosquitto_message* message);
  void message(std::string_view payload);
  void acknowledged(const Sample& sample);
  void write_log(std::string_view kind, const std::string& detail);

  const SourceConfig& source_;
  const MqttSource& mqtt_;
  MqttNetwork& network_;
  SampleWriter& writer_;
  SourceStatus& status_;
  std::ostream& log_;
  std::mutex& log_mutex_;
  SampleStored stored_;
  MayStore may_store_;
  const SampleWriter::Stored on_stored_;  // what the writer calls back
  mosquitto* client_ = nullptr;
  std::int64_t last_at_ms_ = 0;  // samples of one source get distinct times
  bool dropping_ = false;        // logged once per time the writer is full
  std::atomic<std::int64_t> stored_count_{0};
  std::atomic<std::int64_t> malformed_count_{0};
  std::atomic<std::int64_t> dropped_count_{0};
};

}  // namespace quorvex::server::telemetry
