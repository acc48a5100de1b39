/*
 * Stores samples in one SQLite table keyed by source and time, and reads them back as the newest
 * one, as a list or as buckets with minimum, mean and maximum. The constructor brings the tables
 * up to date before any other call can run. Each public method holds mutex_ while it uses the one
 * connection, and both ways of storing go through insert(), which relies on its caller for the
 * lock. The reads share one column list, so kSampleColumns, read_sample() and history() must agree
 * on positions.
 */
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

// The sample connection's page cache: 64 MiB (negative: KiB).
constexpr const char* kCachePragma = "PRAGMA cache_size = -65536";

// The quantities stand in the order of Readings: values[0] is voltage at column 1 and values[5] is
// temperature at column 6. insert() lists them in the same order.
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

// Rounds up so that there are never more buckets than points: 1001 ms in 100 points gives (1001 +
// 99) / 100 = 11 ms and 91 buckets, where 10 ms would need 101. An empty or reversed range, or no
// points, gives 1, so history() never divides by zero.
std::int64_t bucket_width(std::int64_t from_ms, std::int64_t to_ms, int points) {
  const std::int64_t span = to_ms - from_ms;
  if (span <= 0 || points <= 0) return 1;
  return std::max<std::int64_t>(1, (span + points - 1) / points);
}

SqliteSampleStore::SqliteSampleStore(const std::filesystem::path& database_file)
    : connection_(database_file) {
  // Many sources' samples land all over the key's tree in each batch; with
  // SQLite's default 2 MiB of cache each batch reads its pages back from disk.
  connection_.exec(kCachePragma);
  migrate();
}

void SqliteSampleStore::migrate() {
  std::lock_guard lock(mutex_);
  // IMMEDIATE takes the write lock before the version is read, so two servers starting on the same
  // file cannot both find version 0 and create the tables.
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
    // kMigrations[0] leads from version 0 to 1, so the version found is also the index of the
    // first step to run; the array needs an entry for each version up to kSchemaVersion.
    for (auto step = version; step < kSchemaVersion; ++step) connection_.exec(kMigrations[step]);
    // At version 0 the table has no row yet, so an UPDATE would change nothing.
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
  return insert(sample);
}

std::int64_t SqliteSampleStore::add_batch(const std::vector<Sample>& samples) {
  std::lock_guard lock(mutex_);
  connection_.exec("BEGIN IMMEDIATE");
  std::int64_t added = 0;
  try {
    // A failure on one sample rolls back the whole batch, so SampleWriter can hand over the same
    // batch again.
    for (const Sample& sample : samples) added += insert(sample) ? 1 : 0;
    connection_.exec("COMMIT");
  } catch (...) {
    connection_.exec("ROLLBACK");
    throw;
  }
  return added;
}

bool SqliteSampleStore::insert(const Sample& sample) {
  StatementUse row = connection_.prepare(
      "INSERT OR IGNORE INTO telemetry_samples (source, at_ms, voltage, frequency, power_factor,"
      " thd, unbalance, temperature) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  row->bind(1, std::string_view(sample.source)).bind(2, sample.at_ms);
  for (std::size_t i = 0; i < kQuantityCount; ++i) {
    row->bind(static_cast<int>(i) + 3, sample.values[i]);
  }
  row->run();
  // A row ignored as a duplicate changes nothing, so the count is 0 and the result false.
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
  // The rows come in key order (source, time), so buckets fill one after the
  // other while the rows stream past: no sort, no row kept. (GROUP BY on the
  // bucket number made SQLite sort a day of rows first, slower than reading
  // them all.)
  StatementUse read = connection_.prepare(
      std::string("SELECT ") + kSampleColumns +
      " FROM telemetry_samples WHERE source = ? AND at_ms >= ? AND at_ms < ? ORDER BY at_ms");
  read->bind(1, std::string_view(source)).bind(2, from_ms).bind(3, to_ms);
  struct Spread {
    double min = 0, sum = 0, max = 0;
    std::int64_t count = 0;
  };
  std::vector<Bucket> buckets;
  std::array<Spread, kQuantityCount> spread{};
  // Writes the running figures into the newest bucket and resets them, so it must run before the
  // next bucket is pushed. The mean divides by the values measured, not by the rows: 230, NULL and
  // 232 give 231 with samples at 3.
  const auto close_bucket = [&] {
    if (buckets.empty()) return;
    for (std::size_t i = 0; i < kQuantityCount; ++i) {
      if (spread[i].count == 0) continue;
      buckets.back().values[i] =
          Range{spread[i].min, spread[i].sum / static_cast<double>(spread[i].count), spread[i].max};
    }
    spread = {};
  };
  while (read->step()) {
    // Integer division finds the start of the bucket: from 500 with width 11, a sample at 530
    // gives 500 + 30 / 11 * 11 = 522. The query lets no time below from_ms through, so the
    // quotient is not negative.
    const std::int64_t start = from_ms + (read->int64(0) - from_ms) / width * width;
    if (buckets.empty() || buckets.back().at_ms != start) {
      close_bucket();
      Bucket bucket;
      bucket.at_ms = start;
      buckets.push_back(bucket);
    }
    ++buckets.back().samples;
    for (std::size_t i = 0; i < kQuantityCount; ++i) {
      const int column = static_cast<int>(i) + 1;
      if (read->is_null(column)) continue;
      const double value = read->real(column);
      Spread& s = spread[i];
      // The first value sets both ends; comparing with the initial 0 would make 0 the minimum of
      // 230 and 228.
      if (s.count == 0 || value < s.min) s.min = value;
      if (s.count == 0 || value > s.max) s.max = value;
      s.sum += value;
      ++s.count;
    }
  }
  // No later row closes the last bucket, so it is closed here; with no rows this does nothing.
  close_bucket();
  return buckets;
}

// Covers every source; a sample at exactly before_ms stays.
std::int64_t SqliteSampleStore::delete_before(std::int64_t before_ms) {
  std::lock_guard lock(mutex_);
  connection_.prepare("DELETE FROM telemetry_samples WHERE at_ms < ?")->bind(1, before_ms).run();
  return connection_.changes();
}

}  // namespace quorvex::server::telemetry
