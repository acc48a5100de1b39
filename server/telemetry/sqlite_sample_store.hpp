// Samples in the server's SQLite file, on a connection of their own. The
// tables carry their own schema version (telemetry_schema), so this module
// migrates itself without a step in the account records' migration list.
#pragma once

#include <filesystem>
#include <mutex>

#include "db/sqlite.hpp"
#include "telemetry/sample_store.hpp"

namespace quorvex::server::telemetry {

class SqliteSampleStore final : public SampleStore {
 public:
  explicit SqliteSampleStore(const std::filesystem::path& database_file);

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
  bool insert(const Sample& sample);  // with mutex_ held

  std::mutex mutex_;  // one connection, used by one thread at a time
  Connection connection_;
};

}  // namespace quorvex::server::telemetry
