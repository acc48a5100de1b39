// The telemetry module as the server runs it: the sample store, each source's
// status, a poller per Modbus TCP source, a subscriber per MQTT source, the
// retention cleaner, and a watcher
// that tells the live streams of state changes and sends their heartbeats.
// Built from the checked configuration after the database is open.
//
// With a shared PostgreSQL database (`shared`), several servers run the same
// sources: a lock per source lets exactly one of them poll it, the others
// try again each interval (and take over when the poller dies), and the
// samples it stores reach every server's streams through the database.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "telemetry/modbus_poller.hpp"
#include "telemetry/mqtt_network.hpp"
#include "telemetry/mqtt_subscriber.hpp"
#include "telemetry/pg_sample_bus.hpp"
#include "telemetry/pg_source_lock.hpp"
#include "telemetry/retention.hpp"
#include "telemetry/sample_store.hpp"
#include "telemetry/sample_writer.hpp"
#include "telemetry/source_status.hpp"
#include "telemetry/telemetry_config.hpp"
#include "telemetry/telemetry_hub.hpp"

namespace quorvex::server::telemetry {

// How often the watcher looks at the sources' states, and how often every
// live stream gets a heartbeat (so proxies and pages see it is alive).
inline constexpr std::chrono::seconds kStateCheckPeriod{1};
inline constexpr std::chrono::seconds kHeartbeatPeriod{15};

class TelemetryService {
 public:
  // Starts polling at once; `log` gets one line per communication event.
  TelemetryService(TelemetryConfig config, std::unique_ptr<SampleStore> store, std::ostream& log,
                   PgDatabase* shared = nullptr);
  ~TelemetryService();

  const TelemetryConfig& config() const { return config_; }
  SampleStore& store() { return *store_; }
  SourceStatus& status(const std::string& source_id) { return *statuses_.at(source_id); }
  TelemetryHub& hub() { return hub_; }
  // For the start line: "telemetry: 2 sources, samples kept 90 days".
  std::string description() const;

 private:
  void watch();
  void sample_stored(const Sample& sample);
  void sample_heard(const Sample& sample, std::chrono::microseconds round_trip);
  // Whether this server polls `source` now (always without a shared
  // database); logs each change.
  bool take_turn(const std::string& source);
  // With a shared database: renews the MQTT sources' locks each second, on a
  // thread of its own so that a slow database never delays the watcher.
  void keep_mqtt_locks();
  void write_log(const std::string& source, std::string_view kind, const std::string& detail);

  TelemetryConfig config_;
  std::unique_ptr<SampleStore> store_;
  std::map<std::string, std::unique_ptr<SourceStatus>, std::less<>> statuses_;
  TelemetryHub hub_;
  std::ostream& log_;
  std::mutex log_mutex_;
  RetentionCleaner retention_;
  std::mutex watch_mutex_;
  std::condition_variable watch_wake_;
  bool stopping_ = false;
  std::thread watcher_;
  std::thread lock_keeper_;
  std::unique_ptr<PgLockSession> lock_session_;  // shared database only, as are the locks
  std::map<std::string, std::unique_ptr<PgSourceLock>, std::less<>> locks_;
  std::map<std::string, bool, std::less<>> polling_;  // per source, as last logged
  std::mutex polling_mutex_;
  std::unique_ptr<PgSampleBus> bus_;  // shared database only
  // MQTT sources only: their one network thread, and the batches their samples go in.
  std::unique_ptr<SampleWriter> writer_;
  std::unique_ptr<MqttNetwork> mqtt_network_;
  // Last, so they stop first: nothing they still do can reach a store that is gone.
  std::vector<std::unique_ptr<ModbusPoller>> pollers_;
  std::vector<std::unique_ptr<MqttSubscriber>> subscribers_;
};

// Nothing when no source is configured. The samples go where the records do:
// the shared PostgreSQL database when `postgres` is set, else the SQLite file.
std::unique_ptr<TelemetryService> start_telemetry(const TelemetryConfig& config,
                                                  PgDatabase* postgres,
                                                  const std::filesystem::path& sqlite_file,
                                                  std::ostream& log);

}  // namespace quorvex::server::telemetry
