#include "telemetry/telemetry_service.hpp"

#include "telemetry/sqlite_sample_store.hpp"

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
  for (const SourceConfig& source : config_.sources) {
    if (!source.is_modbus()) continue;
    pollers_.push_back(
        std::make_unique<ModbusPoller>(source, *store_, status(source.id), log, log_mutex_));
  }
}

TelemetryService::~TelemetryService() = default;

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
