#include "telemetry/telemetry_service.hpp"

#include "telemetry/sqlite_sample_store.hpp"
#include "telemetry/telemetry_json.hpp"

namespace quorvex::server::telemetry {

TelemetryService::TelemetryService(TelemetryConfig config, std::unique_ptr<SampleStore> store,
                                   std::ostream& log)
    : config_(std::move(config)),
      store_(std::move(store)),
      retention_(*store_, config_.retention_days) {
  for (const SourceConfig& source : config_.sources) {
    statuses_.emplace(source.id,
                      std::make_unique<SourceStatus>(std::chrono::seconds(source.poll_seconds)));
  }
  watcher_ = std::thread([this] { watch(); });
  for (const SourceConfig& source : config_.sources) {
    const auto stored = [this](const Sample& sample) { sample_stored(sample); };
    if (source.is_modbus()) {
      pollers_.push_back(std::make_unique<ModbusPoller>(source, *store_, status(source.id), log,
                                                        log_mutex_, stored));
    } else {
      subscribers_.push_back(std::make_unique<MqttSubscriber>(source, *store_, status(source.id),
                                                              log, log_mutex_, stored));
    }
  }
}

TelemetryService::~TelemetryService() {
  subscribers_.clear();
  pollers_.clear();
  {
    std::lock_guard lock(watch_mutex_);
    stopping_ = true;
  }
  watch_wake_.notify_all();
  watcher_.join();
}

void TelemetryService::sample_stored(const Sample& sample) {
  hub_.publish({TelemetryEvent::Kind::sample, sample.source,
                sample_json(sample, unix_ms(Clock::now())).dump()});
}

void TelemetryService::watch() {
  std::map<std::string, SourceState> last;
  auto next_heartbeat = std::chrono::steady_clock::now() + kHeartbeatPeriod;
  std::unique_lock lock(watch_mutex_);
  while (!stopping_) {
    lock.unlock();
    const Clock::time_point now = Clock::now();
    for (const SourceConfig& source : config_.sources) {
      const StatusSnapshot snapshot = status(source.id).snapshot(now);
      const auto seen = last.find(source.id);
      if (seen == last.end() || seen->second != snapshot.state) {
        last[source.id] = snapshot.state;
        hub_.publish(
            {TelemetryEvent::Kind::state, source.id, state_json(source.id, snapshot).dump()});
      }
    }
    if (std::chrono::steady_clock::now() >= next_heartbeat) {
      hub_.publish({TelemetryEvent::Kind::heartbeat, "", "{}"});
      next_heartbeat += kHeartbeatPeriod;
    }
    lock.lock();
    watch_wake_.wait_for(lock, kStateCheckPeriod, [this] { return stopping_; });
  }
}

std::string TelemetryService::description() const {
  const std::size_t count = config_.sources.size();
  return "telemetry: " + std::to_string(count) + (count == 1 ? " source" : " sources") +
         ", samples kept " + std::to_string(config_.retention_days) + " days";
}

std::unique_ptr<TelemetryService> start_telemetry(const TelemetryConfig& config, bool on_postgres,
                                                  const std::filesystem::path& sqlite_file,
                                                  std::ostream& log) {
  if (config.sources.empty()) return nullptr;
  if (on_postgres) {
    throw ConfigError(
        "configuration: telemetry: storing samples in PostgreSQL is not available yet; "
        "run the telemetry sources on a server with SQLite");
  }
  return std::make_unique<TelemetryService>(config,
                                            std::make_unique<SqliteSampleStore>(sqlite_file), log);
}

}  // namespace quorvex::server::telemetry
