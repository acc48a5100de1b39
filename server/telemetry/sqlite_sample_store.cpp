#include "telemetry/sqlite_sample_store.hpp"

#include <stdexcept>

namespace quorvex::server::telemetry {
namespace {

// Each step brings the tables from the version before it to its own.
constexpr const char* kMigrations[] = {
    // 1: one row per source and time; the primary key is the time-range index
    // and refuses a second copy of a sample. The time index serves retention.
    "CREATE TABLE telemetry_samples ("
    " source TEXT NOT NULL, at_ms INTEGER NOT NULL,"
    " voltage REAL, frequency REAL, power_factor REAL, thd REAL, unbalance REAL, temperature REAL,"
    " PRIMARY KEY (source, at_ms)) WITHOUT ROWID;"
    "CREATE INDEX telemetry_samples_by_time ON telemetry_samples (at_ms);",
};

constexpr const char* kSampleColumns =
    "at_ms, voltage, frequency, power_factor, thd, unbalance, temperature";

Sample read_sample(Statement& row, const std::string& source) {
  Sample sample;
  sample.source = source;
  sample.at_ms = row.int64(0);
  for (std::size_t i = 0; i < kQuantityCount; ++i) {
    sample.values[i] = row.optional_real(static_cast<int>(i) + 1);
  }
  return sample;
}

}  // namespace

std::int64_t bucket_width(std::int64_t from_ms, std::int64_t to_ms, int points) {
  const std::int64_t span = to_ms - from_ms;
  if (span <= 0 || points <= 0) return 1;
  return std::max<std::int64_t>(1, (span + points - 1) / points);
}

SqliteSampleStore::SqliteSampleStore(const std::filesystem::path& database_file)
    : connection_(database_file) {
  migrate();
}

void SqliteSampleStore::migrate() {
  std::lock_guard lock(mutex_);
  connection_.exec("BEGIN IMMEDIATE");
  try {
    connection_.exec("CREATE TABLE IF NOT EXISTS telemetry_schema (version INTEGER NOT NULL)");
    std::int64_t version = 0;
    {
      StatementUse read = connection_.prepare("SELECT version FROM telemetry_schema");
      if (read->step()) version = read->int64(0);
    }
    if (version > kSchemaVersion) {
      throw std::runtime_error("the telemetry tables are at version " + std::to_string(version) +
                               ", newer than this server (" + std::to_string(kSchemaVersion) + ")");
    }
    for (auto step = version; step < kSchemaVersion; ++step) connection_.exec(kMigrations[step]);
    if (version == 0) {
      connection_.prepare("INSERT INTO telemetry_schema (version) VALUES (?)")
          ->bind(1, std::int64_t{kSchemaVersion})
          .run();
    } else if (version < kSchemaVersion) {
      connection_.prepare("UPDATE telemetry_schema SET version = ?")
          ->bind(1, std::int64_t{kSchemaVersion})
          .run();
    }
    connection_.exec("COMMIT");
  } catch (...) {
    connection_.exec("ROLLBACK");
    throw;
  }
}

bool SqliteSampleStore::add(const Sample& sample) {
  std::lock_guard lock(mutex_);
  StatementUse insert = connection_.prepare(
      "INSERT OR IGNORE INTO telemetry_samples (source, at_ms, voltage, frequency, power_factor,"
      " thd, unbalance, temperature) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  insert->bind(1, std::string_view(sample.source)).bind(2, sample.at_ms);
  for (std::size_t i = 0; i < kQuantityCount; ++i) {
    insert->bind(static_cast<int>(i) + 3, sample.values[i]);
  }
  insert->run();
  return connection_.changes() == 1;
}

std::optional<Sample> SqliteSampleStore::latest(const std::string& source) {
  std::lock_guard lock(mutex_);
  StatementUse read =
      connection_.prepare(std::string("SELECT ") + kSampleColumns +
                          " FROM telemetry_samples WHERE source = ? ORDER BY at_ms DESC LIMIT 1");
  read->bind(1, std::string_view(source));
  if (!read->step()) return std::nullopt;
  return read_sample(*read, source);
}

std::vector<Sample> SqliteSampleStore::samples(const std::string& source, std::int64_t from_ms,
                                               std::int64_t to_ms) {
  std::lock_guard lock(mutex_);
  StatementUse read = connection_.prepare(
      std::string("SELECT ") + kSampleColumns +
      " FROM telemetry_samples WHERE source = ? AND at_ms >= ? AND at_ms < ? ORDER BY at_ms");
  read->bind(1, std::string_view(source)).bind(2, from_ms).bind(3, to_ms);
  std::vector<Sample> found;
  while (read->step()) found.push_back(read_sample(*read, source));
  return found;
}

std::vector<Bucket> SqliteSampleStore::history(const std::string& source, std::int64_t from_ms,
                                               std::int64_t to_ms, int points) {
  const std::int64_t width = bucket_width(from_ms, to_ms, points);
  std::lock_guard lock(mutex_);
  // The database does the grouping, so a day of samples never crosses into
  // the server's memory row by row.
  StatementUse read = connection_.prepare(
      "SELECT (at_ms - ?1) / ?2 AS bucket, COUNT(*),"
      " MIN(voltage), AVG(voltage), MAX(voltage),"
      " MIN(frequency), AVG(frequency), MAX(frequency),"
      " MIN(power_factor), AVG(power_factor), MAX(power_factor),"
      " MIN(thd), AVG(thd), MAX(thd),"
      " MIN(unbalance), AVG(unbalance), MAX(unbalance),"
      " MIN(temperature), AVG(temperature), MAX(temperature)"
      " FROM telemetry_samples WHERE source = ?3 AND at_ms >= ?1 AND at_ms < ?4"
      " GROUP BY bucket ORDER BY bucket");
  read->bind(1, from_ms).bind(2, width).bind(3, std::string_view(source)).bind(4, to_ms);
  std::vector<Bucket> buckets;
  while (read->step()) {
    Bucket bucket;
    bucket.at_ms = from_ms + read->int64(0) * width;
    bucket.samples = read->int64(1);
    for (std::size_t i = 0; i < kQuantityCount; ++i) {
      const int column = 2 + static_cast<int>(i) * 3;
      if (read->is_null(column)) continue;
      bucket.values[i] = Range{read->real(column), read->real(column + 1), read->real(column + 2)};
    }
    buckets.push_back(bucket);
  }
  return buckets;
}

std::int64_t SqliteSampleStore::delete_before(std::int64_t before_ms) {
  std::lock_guard lock(mutex_);
  connection_.prepare("DELETE FROM telemetry_samples WHERE at_ms < ?")->bind(1, before_ms).run();
  return connection_.changes();
}

}  // namespace quorvex::server::telemetry
