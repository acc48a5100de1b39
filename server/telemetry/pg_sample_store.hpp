// Samples in the shared PostgreSQL database, the same table and queries as
// the SQLite store. The table carries its own schema version
// (telemetry_schema), migrated once under an advisory lock of its own, so
// this module never adds a step to the account records' migrations.
#pragma once

#include "db/postgres/pg_database.hpp"
#include "telemetry/sample_store.hpp"

namespace quorvex::server::telemetry {

class PgSampleStore final : public SampleStore {
 public:
  explicit PgSampleStore(PgDatabase& database);

  bool add(const Sample& sample) override;
  std::int64_t add_batch(const std::vector<Sample>& samples) override;
  std::optional<Sample> latest(const std::string& source) override;
  std::vector<Bucket> history(const std::string& source, std::int64_t from_ms, std::int64_t to_ms,
                              int points) override;
  std::vector<Sample> samples(const std::string& source, std::int64_t from_ms,
                              std::int64_t to_ms) override;
  std::int64_t delete_before(std::int64_t before_ms) override;

  // The schema version this build writes.
  static constexpr int kSchemaVersion = 1;

 private:
  void migrate();

  PgDatabase& database_;
};

}  // namespace quorvex::server::telemetry
