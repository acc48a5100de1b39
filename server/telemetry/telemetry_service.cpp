/*
 * Runs the configured sources and carries their samples to the live streams. The constructor
 * builds the statuses, and with a shared database the locks and the bus, before it starts the
 * threads, pollers and subscribers that use them. A stored sample comes back through
 * sample_stored, which publishes it to the hub and announces it on the bus; one heard from the bus
 * enters through sample_heard. The loops in watch and keep_mqtt_locks both end on stopping_, which
 * watch_mutex_ guards.
 */
#include "telemetry/telemetry_service.hpp"

#include "telemetry/pg_sample_store.hpp"
#include "telemetry/sqlite_sample_store.hpp"
#include "telemetry/telemetry_json.hpp"

namespace quorvex::server::telemetry {

// statuses_ and locks_ are filled before the threads that read them start and do not change
// afterwards, so lookups in them take no mutex. `store` must not be null: retention_ binds to
// *store_ in the initializer list.
TelemetryService::TelemetryService(TelemetryConfig config, std::unique_ptr<SampleStore> store,
                                   std::ostream& log, PgDatabase* shared)
    : config_(std::move(config)),
      store_(std::move(store)),
      log_(log),
      retention_(*store_, config_.retention_days) {
  for (const SourceConfig& source : config_.sources) {
    statuses_.emplace(source.id,
                      std::make_unique<SourceStatus>(std::chrono::seconds(source.poll_seconds)));
  }
  if (shared) {
    lock_session_ = std::make_unique<PgLockSession>(shared->url());
    for (const SourceConfig& source : config_.sources) {
      locks_.emplace(source.id, std::make_unique<PgSourceLock>(*lock_session_, source.id));
    }
    bus_ = std::make_unique<PgSampleBus>(
        *shared, [this](const Sample& sample, std::chrono::microseconds round_trip) {
          sample_heard(sample, round_trip);
        });
  }
  watcher_ = std::thread([this] { watch(); });
  if (shared) lock_keeper_ = std::thread([this] { keep_mqtt_locks(); });
  for (const SourceConfig& source : config_.sources) {
    const auto stored = [this](const Sample& sample) { sample_stored(sample); };
    const std::string& id = source.id;
    if (source.is_modbus()) {
      pollers_.push_back(std::make_unique<ModbusPoller>(source, *store_, status(id), log,
                                                        log_mutex_, stored,
                                                        [this, id] { return take_turn(id); }));
    } else {
      // A message must not wait for the database: the lock keeper renews the
      // lock each second, the subscriber reads what it found.
      MqttSubscriber::MayStore may_store;
      // Stays empty without a shared database. The raw pointer holds because the destructor clears
      // the subscribers before locks_ goes.
      if (shared) may_store = [lock = locks_.at(id).get()] { return lock->held(); };
      if (!writer_) {
        writer_ = std::make_unique<SampleWriter>(*store_, log, log_mutex_);
        mqtt_network_ = std::make_unique<MqttNetwork>();
      }
      subscribers_.push_back(std::make_unique<MqttSubscriber>(
          source, *mqtt_network_, *writer_, status(id), log, log_mutex_, stored, may_store));
    }
  }
}

// Subscribers and pollers go first, since their callbacks reach into the hub, the statuses and the
// bus. The lock keeper runs only with a shared database, hence the joinable test.
TelemetryService::~TelemetryService() {
  subscribers_.clear();
  pollers_.clear();
  {
    std::lock_guard lock(watch_mutex_);
    // Set under the mutex the loops wait with; otherwise a loop that had just tested the flag
    // could miss the notify and sleep out its period.
    stopping_ = true;
  }
  watch_wake_.notify_all();
  watcher_.join();
  if (lock_keeper_.joinable()) lock_keeper_.join();
}

void TelemetryService::write_log(const std::string& source, std::string_view kind,
                                 const std::string& detail) {
  // take_turn gets here holding polling_mutex_, so the order is polling_mutex_, then log_mutex_;
  // code that holds log_mutex_ must not call take_turn.
  std::lock_guard lock(log_mutex_);
  log_ << "telemetry: " << source << ": " << kind << ": " << detail << std::endl;
}

// Logs the first answer for a source and then only changes: the answers false, false, true give
// one "standby" line and one "polling" line.
bool TelemetryService::take_turn(const std::string& source) {
  const auto lock = locks_.find(source);
  if (lock == locks_.end()) return true;
  const bool mine = lock->second->check();
  std::lock_guard guard(polling_mutex_);
  const auto before = polling_.find(source);
  if (before == polling_.end() || before->second != mine) {
    polling_[source] = mine;
    if (mine) {
      write_log(source, "polling", "this server polls the source");
    } else {
      write_log(source, "standby", "another server polls the source");
    }
  }
  return mine;
}

void TelemetryService::sample_stored(const Sample& sample) {
  hub_.publish({TelemetryEvent::Kind::sample, sample.source,
                sample_json(sample, unix_ms(Clock::now())).dump()});
  if (!bus_) return;
  try {
    // A source with no round trip measured yet is announced with 0 microseconds.
    const auto round_trip = status(sample.source).snapshot(Clock::now()).round_trip;
    bus_->announce(sample, round_trip.value_or(std::chrono::microseconds(0)));
  } catch (const std::exception& error) {
    // Stored all the same; the other servers' streams miss this one.
    write_log(sample.source, "storage", error.what());
  }
}

// Records the sample under its own time, not the time it arrived. It must not announce the sample
// again, or servers would pass it back and forth.
void TelemetryService::sample_heard(const Sample& sample, std::chrono::microseconds round_trip) {
  const auto found = statuses_.find(sample.source);
  if (found == statuses_.end()) return;  // a source this server does not run
  found->second->record_sample(Clock::time_point(std::chrono::milliseconds(sample.at_ms)),
                               round_trip);
  hub_.publish({TelemetryEvent::Kind::sample, sample.source,
                sample_json(sample, unix_ms(Clock::now())).dump()});
}

void TelemetryService::watch() {
  // Empty at first, so the first pass publishes a state for every source.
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
      // Counts from the due time, not from now, so delays do not add up: a beat due at 15 s but
      // sent at 15.7 s is still followed by one due at 30 s.
      next_heartbeat += kHeartbeatPeriod;
    }
    lock.lock();
    watch_wake_.wait_for(lock, kStateCheckPeriod, [this] { return stopping_; });
  }
}

void TelemetryService::keep_mqtt_locks() {
  std::unique_lock lock(watch_mutex_);
  while (!stopping_) {
    lock.unlock();
    for (const SourceConfig& source : config_.sources) {
      if (!source.is_modbus()) take_turn(source.id);  // a Modbus poller asks for itself
    }
    lock.lock();
    // The predicate is tested before sleeping, so a stop requested while the lock was released
    // ends the loop without another wait.
    watch_wake_.wait_for(lock, kStateCheckPeriod, [this] { return stopping_; });
  }
}

std::string TelemetryService::description() const {
  const std::size_t count = config_.sources.size();
  return "telemetry: " + std::to_string(count) + (count == 1 ? " source" : " sources") +
         ", samples kept " + std::to_string(config_.retention_days) + " days";
}

// `postgres` decides two things: which store is used, and, passed on as `shared`, whether the
// service runs with source locks and the bus. `log` is kept by reference and must outlive the
// service.
std::unique_ptr<TelemetryService> start_telemetry(const TelemetryConfig& config,
                                                  PgDatabase* postgres,
                                                  const std::filesystem::path& sqlite_file,
                                                  std::ostream& log) {
  if (config.sources.empty()) return nullptr;
  std::unique_ptr<SampleStore> store;
  if (postgres) {
    store = std::make_unique<PgSampleStore>(*postgres);
  } else {
    store = std::make_unique<SqliteSampleStore>(sqlite_file);
  }
  return std::make_unique<TelemetryService>(config, std::move(store), log, postgres);
}

}  // namespace quorvex::server::telemetry
