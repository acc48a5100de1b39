/*
 * Keeps samples in one PostgreSQL table, a row per source and time with a nullable column per
 * quantity. The constructor migrates the tables first, so the other methods can count on the
 * schema. Writes turn samples into text parameters, singly or as one array per column, and reads
 * turn result columns back by position. The column lists, the parameter builders and the readers
 * therefore all depend on the order of kQuantities and must change together.
 */
#include "telemetry/pg_sample_store.hpp"

#include <array>
#include <charconv>
#include <cstdlib>
#include <string>

namespace quorvex::server::telemetry {
namespace {

using P = PgParam;

// Any fixed number, the same in every quorvex-server, apart from the one the
// account records migrate under.
constexpr const char* kMigrationLock = "7251360494";

// Each step brings the table from the version before it to its own.
constexpr const char* kMigrations[] = {
    // 1: one row per source and time; the primary key is the time-range index
    // and refuses a second copy of a sample. The time index serves retention.
    "CREATE TABLE telemetry_samples ("
    " source TEXT NOT NULL, at_ms BIGINT NOT NULL,"
    " voltage DOUBLE PRECISION, frequency DOUBLE PRECISION, power_factor DOUBLE PRECISION,"
    " thd DOUBLE PRECISION, unbalance DOUBLE PRECISION, temperature DOUBLE PRECISION,"
    " PRIMARY KEY (source, at_ms));"
    "CREATE INDEX telemetry_samples_by_time ON telemetry_samples (at_ms);",
};

// read_sample() reads by position: at_ms is column 0 and the quantities follow in the order of
// kQuantities.
constexpr const char* kSampleColumns =
    "at_ms, voltage, frequency, power_factor, thd, unbalance, temperature";

// A second sample with the same source and time leaves the stored row as it is and counts as 0
// rows affected.
constexpr const char* kInsert =
    "INSERT INTO telemetry_samples (source, at_ms, voltage, frequency, power_factor, thd,"
    " unbalance, temperature) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT DO NOTHING";

// The shortest text that reads back as the same double.
PgParam real(const std::optional<double>& value) {
  if (!value) return PgParam{};
  char text[32];
  // to_chars writes no terminating zero, so the length comes from the returned end. The longest
  // shortest-form double takes 24 characters, which fits in 32.
  const auto end = std::to_chars(text, text + sizeof text, *value).ptr;
  return P::text(std::string_view(text, static_cast<std::size_t>(end - text)));
}

std::optional<double> read_real(const PgResult& result, int row, int column) {
  if (result.is_null(row, column)) return std::nullopt;
  return std::strtod(result.text(row, column).c_str(), nullptr);
}

// A batch goes in as one statement: each column as an array, unnested in the
// database, so a batch costs one round trip however many samples it holds.
constexpr const char* kInsertBatch =
    "INSERT INTO telemetry_samples (source, at_ms, voltage, frequency, power_factor, thd,"
    " unbalance, temperature) SELECT * FROM unnest($1::text[], $2::bigint[], $3::float8[],"
    " $4::float8[], $5::float8[], $6::float8[], $7::float8[], $8::float8[])"
    " ON CONFLICT DO NOTHING";

// One column of a batch as an array literal: texts quoted, empty values NULL.
std::vector<PgParam> batch_params(const std::vector<Sample>& samples) {
  // Samples "a" at 1000 with 230.5 V and "b" at 2000 without a voltage give {"a","b"}, {1000,2000}
  // and {230.5,NULL} as the first three arrays.
  std::string sources = "{", times = "{";
  std::array<std::string, kQuantityCount> columns;
  columns.fill("{");
  for (const Sample& sample : samples) {
    // Decided before this sample is added: the text is longer than its opening brace once one
    // sample is in, even one with an empty source, since its quotes count.
    const char* comma = sources.size() > 1 ? "," : "";
    sources += comma;
    sources += '"';
    for (const char c : sample.source) {
      // Inside a quoted array element a quote would end the text and a backslash would escape the
      // next character, so both get a backslash in front.
      if (c == '"' || c == '\\') sources += '\\';
      sources += c;
    }
    sources += '"';
    times += comma + std::to_string(sample.at_ms);
    for (std::size_t i = 0; i < kQuantityCount; ++i) {
      columns[i] += comma;
      if (!sample.values[i]) {
        // An unquoted NULL is the array's null element. It also keeps all arrays equally long, so
        // that unnest puts the values of one sample in one row.
        columns[i] += "NULL";
        continue;
      }
      char text[32];
      const auto end = std::to_chars(text, text + sizeof text, *sample.values[i]).ptr;
      columns[i].append(text, end);
    }
  }
  std::vector<PgParam> params = {P::text(sources + "}"), P::text(times + "}")};
  for (std::string& column : columns) params.push_back(P::text(column + "}"));
  return params;
}

std::vector<PgParam> insert_params(const Sample& sample) {
  // The order matches $1 to $8 in kInsert.
  std::vector<PgParam> params = {P::text(sample.source), P::number(sample.at_ms)};
  for (const auto& value : sample.values) params.push_back(real(value));
  return params;
}

Sample read_sample(const PgResult& result, int row, const std::string& source) {
  Sample sample;
  sample.source = source;
  sample.at_ms = result.int64(row, 0);
  for (std::size_t i = 0; i < kQuantityCount; ++i) {
    // Quantity i sits in column i + 1, after at_ms. The source is not selected, so the caller
    // passes it in.
    sample.values[i] = read_real(result, row, static_cast<int>(i) + 1);
  }
  return sample;
}

// The history query: the database groups the rows into buckets, so only the
// buckets cross the network.
std::string history_sql() {
  // Whole-number division gives the bucket: from 1000 with width 500, a sample at 1700 falls in
  // (1700 - 1000) / 500 = 1. The WHERE clause keeps the difference from going negative, and a
  // bucket without rows does not appear in the result.
  std::string sql = "SELECT (at_ms - $2) / $4 AS bucket, count(*)";
  for (const QuantityInfo& quantity : kQuantities) {
    // The keys of kQuantities serve as column names here, so a renamed key needs a renamed column.
    const std::string column(quantity.key);
    sql += ", min(" + column + "), avg(" + column + "), max(" + column + ")";
  }
  sql +=
      " FROM telemetry_samples WHERE source = $1 AND at_ms >= $2 AND at_ms < $3"
      " GROUP BY bucket ORDER BY bucket";
  return sql;
}

}  // namespace

PgSampleStore::PgSampleStore(PgDatabase& database) : database_(database) { migrate(); }

void PgSampleStore::migrate() {
  database_.run([](PgConnection& connection) {
    // The lock is taken before the transaction and released after it ends, so a second server
    // starting at the same time waits, then reads the committed version and finds nothing left to
    // do.
    connection.run(std::string("SELECT pg_advisory_lock(") + kMigrationLock + ")");
    try {
      connection.execute("BEGIN");
      try {
        connection.execute(
            "CREATE TABLE IF NOT EXISTS telemetry_schema (version INTEGER NOT NULL)");
        const PgResult found = connection.run("SELECT version FROM telemetry_schema");
        // No row means a new database, which counts as version 0.
        const std::int64_t version = found.rows() ? found.int64(0, 0) : 0;
        // Tables from a newer build are refused; the throw passes through the rollback and the
        // unlock below.
        if (version > kSchemaVersion) {
          throw PgError("the telemetry tables are at version " + std::to_string(version) +
                            ", newer than this server (" + std::to_string(kSchemaVersion) + ")",
                        "");
        }
        // kMigrations[step] leads from version step to step + 1: version 0 runs entry 0, version 1
        // runs none. Raising kSchemaVersion needs one more entry for each version.
        for (auto step = version; step < kSchemaVersion; ++step) {
          connection.execute(kMigrations[step]);
        }
        // A new database has no row to update, so the first run inserts it and later ones change
        // it, which keeps the table at one row.
        if (version == 0) {
          connection.run("INSERT INTO telemetry_schema (version) VALUES ($1)",
                         {P::number(kSchemaVersion)});
        } else if (version < kSchemaVersion) {
          connection.run("UPDATE telemetry_schema SET version = $1", {P::number(kSchemaVersion)});
        }
        connection.execute("COMMIT");
      } catch (...) {
        // On a lost connection neither the rollback nor the unlock can be sent; PostgreSQL undoes
        // the transaction and frees the lock when the session ends.
        if (connection.usable()) connection.execute("ROLLBACK");
        throw;
      }
    } catch (...) {
      if (connection.usable()) {
        connection.run(std::string("SELECT pg_advisory_unlock(") + kMigrationLock + ")");
      }
      throw;
    }
    // This is a session lock, which COMMIT does not release.
    connection.run(std::string("SELECT pg_advisory_unlock(") + kMigrationLock + ")");
  });
}

bool PgSampleStore::add(const Sample& sample) {
  return database_.run([&](PgConnection& connection) {
    // One row affected means the sample is new, none that it was already stored.
    return connection.run(kInsert, insert_params(sample)).affected() == 1;
  });
}

std::int64_t PgSampleStore::add_batch(const std::vector<Sample>& samples) {
  // An empty batch never reaches the database. Otherwise the result counts only the new rows, so
  // duplicates make it smaller than the batch.
  if (samples.empty()) return 0;
  const std::vector<PgParam> params = batch_params(samples);
  // One statement is one transaction: the whole batch or none of it.
  return database_.run(
      [&](PgConnection& connection) { return connection.run(kInsertBatch, params).affected(); });
}

std::optional<Sample> PgSampleStore::latest(const std::string& source) {
  return database_.run([&](PgConnection& connection) -> std::optional<Sample> {
    const PgResult found =
        connection.run(std::string("SELECT ") + kSampleColumns +
                           " FROM telemetry_samples WHERE source = $1 ORDER BY at_ms DESC LIMIT 1",
                       {P::text(source)});
    if (!found.rows()) return std::nullopt;
    return read_sample(found, 0, source);
  });
}

std::vector<Sample> PgSampleStore::samples(const std::string& source, std::int64_t from_ms,
                                           std::int64_t to_ms) {
  return database_.run([&](PgConnection& connection) {
    // from_ms is included and to_ms is not, so two ranges that meet share no sample.
    const PgResult found = connection.run(
        std::string("SELECT ") + kSampleColumns +
            " FROM telemetry_samples WHERE source = $1 AND at_ms >= $2 AND at_ms < $3"
            " ORDER BY at_ms",
        {P::text(source), P::number(from_ms), P::number(to_ms)});
    std::vector<Sample> samples;
    samples.reserve(static_cast<std::size_t>(found.rows()));
    for (int row = 0; row < found.rows(); ++row) samples.push_back(read_sample(found, row, source));
    return samples;
  });
}

std::vector<Bucket> PgSampleStore::history(const std::string& source, std::int64_t from_ms,
                                           std::int64_t to_ms, int points) {
  // The same width divides in the SQL and multiplies below, so it must not be zero.
  const std::int64_t width = bucket_width(from_ms, to_ms, points);
  static const std::string sql = history_sql();
  return database_.run([&](PgConnection& connection) {
    const PgResult found = connection.run(
        sql, {P::text(source), P::number(from_ms), P::number(to_ms), P::number(width)});
    std::vector<Bucket> buckets;
    for (int row = 0; row < found.rows(); ++row) {
      Bucket bucket;
      // Turns the bucket number back into its start: from 1000, bucket 1 of width 500 starts at
      // 1500.
      bucket.at_ms = from_ms + found.int64(row, 0) * width;
      bucket.samples = found.int64(row, 1);
      for (std::size_t i = 0; i < kQuantityCount; ++i) {
        // After the bucket and the count come three columns per quantity: voltage has 2 to 4,
        // frequency 5 to 7, temperature 17 to 19.
        const int column = 2 + static_cast<int>(i) * 3;
        // The minimum is NULL only when the bucket holds no value of this quantity, and then so
        // are the average and the maximum. This one test therefore covers all three dereferences
        // below.
        if (found.is_null(row, column)) continue;
        bucket.values[i] = Range{*read_real(found, row, column), *read_real(found, row, column + 1),
                                 *read_real(found, row, column + 2)};
      }
      buckets.push_back(bucket);
    }
    return buckets;
  });
}

std::int64_t PgSampleStore::delete_before(std::int64_t before_ms) {
  return database_.run([&](PgConnection& connection) {
    // A sample at exactly before_ms is kept.
    return connection.run("DELETE FROM telemetry_samples WHERE at_ms < $1", {P::number(before_ms)})
        .affected();
  });
}

}  // namespace quorvex::server::telemetry
