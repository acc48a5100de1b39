// Follows one MQTT source with libmosquitto: subscribes to its topic, turns
// each message into a sample, and keeps the source's status. The library's
// own network thread runs the connection and reconnects with a back-off
// doubling up to a minute; the HTTP threads never wait for the broker.
// mqtts:// checks the broker's certificate against the system's authorities.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>

#include "telemetry/sample_store.hpp"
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

  MqttSubscriber(const SourceConfig& source, SampleStore& store, SourceStatus& status,
                 std::ostream& log, std::mutex& log_mutex, SampleStored stored = {},
                 MayStore may_store = {});
  ~MqttSubscriber();
  MqttSubscriber(const MqttSubscriber&) = delete;
  MqttSubscriber& operator=(const MqttSubscriber&) = delete;

  // Messages stored, and messages refused as malformed, since the start.
  std::int64_t stored() const { return stored_count_.load(); }
  std::int64_t malformed() const { return malformed_count_.load(); }

 private:
  static void on_connect(mosquitto* client, void* self, int result);
  static void on_subscribe(mosquitto* client, void* self, int id, int count, const int* granted);
  static void on_disconnect(mosquitto* client, void* self, int result);
  static void on_message(mosquitto* client, void* self, const mosquitto_message* message);
  void message(std::string_view payload);
  void write_log(std::string_view kind, const std::string& detail);

  const SourceConfig& source_;
  const MqttSource& mqtt_;
  SampleStore& store_;
  SourceStatus& status_;
  std::ostream& log_;
  std::mutex& log_mutex_;
  SampleStored stored_;
  MayStore may_store_;
  mosquitto* client_ = nullptr;
  std::int64_t last_at_ms_ = 0;  // samples of one source get distinct times
  std::atomic<std::int64_t> stored_count_{0};
  std::atomic<std::int64_t> malformed_count_{0};
};

}  // namespace quorvex::server::telemetry
