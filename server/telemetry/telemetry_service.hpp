// The telemetry module as the server runs it: the sample store, each source's
// status, a poller per Modbus TCP source, a subscriber per MQTT source, the
// retention cleaner, and a watcher
// that tells the live streams of state changes and sends their heartbeats.
// Built from the checked configuration after the database is open.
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
#include "telemetry/mqtt_subscriber.hpp"
#include "telemetry/retention.hpp"
#include "telemetry/sample_store.hpp"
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
  TelemetryService(TelemetryConfig config, std::unique_ptr<SampleStore> store, std::ostream& log);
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

  TelemetryConfig config_;
  std::unique_ptr<SampleStore> store_;
  std::map<std::string, std::unique_ptr<SourceStatus>, std::less<>> statuses_;
  TelemetryHub hub_;
  std::mutex log_mutex_;
  RetentionCleaner retention_;
  std::mutex watch_mutex_;
  std::condition_variable watch_wake_;
  bool stopping_ = false;
  std::thread watcher_;
  // Last, so they stop first: nothing they still do can reach a store that is gone.
  std::vector<std::unique_ptr<ModbusPoller>> pollers_;
  std::vector<std::unique_ptr<MqttSubscriber>> subscribers_;
};

// Nothing when no source is configured. With PostgreSQL (`on_postgres`) the
// samples have no store yet: that refuses to start (ConfigError) rather than
// poll meters into nowhere.
std::unique_ptr<TelemetryService> start_telemetry(const TelemetryConfig& config, bool on_postgres,
                                                  const std::filesystem::path& sqlite_file,
                                                  std::ostream& log);

}  // namespace quorvex::server::telemetry
