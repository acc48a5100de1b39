// Where samples are kept: one row per source and time with the six
// quantities (a quantity the source does not measure is empty). The backends
// keep their own tables and schema version, apart from the account records.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/quantities.hpp"

namespace quorvex::server::telemetry {

// Buckets one history answer may ask for.
inline constexpr int kMaxHistoryPoints = 2000;

using Readings = std::array<std::optional<double>, kQuantityCount>;

struct Sample {
  std::string source;
  std::int64_t at_ms = 0;  // Unix time in milliseconds
  Readings values{};
};

struct Range {
  double min = 0.0;
  double mean = 0.0;
  double max = 0.0;
};

// One bucket of a history answer: the time its samples start at, how many it
// holds, and per quantity the spread of its values (empty: none measured).
struct Bucket {
  std::int64_t at_ms = 0;
  std::int64_t samples = 0;
  std::array<std::optional<Range>, kQuantityCount> values{};
};

class SampleStore {
 public:
  virtual ~SampleStore() = default;
  // Stores the sample; false when one with the same source and time is
  // already there (it is kept, never doubled).
  virtual bool add(const Sample& sample) = 0;
  // Stores many in one transaction (one write to disk); returns how many were new.
  virtual std::int64_t add_batch(const std::vector<Sample>& samples) = 0;
  virtual std::optional<Sample> latest(const std::string& source) = 0;
  // Samples with from_ms <= at_ms < to_ms in at most `points` buckets of
  // equal width, oldest first; empty buckets are left out.
  virtual std::vector<Bucket> history(const std::string& source, std::int64_t from_ms,
                                      std::int64_t to_ms, int points) = 0;
  // Every sample in the range, oldest first (the admin commands, the benchmark).
  virtual std::vector<Sample> samples(const std::string& source, std::int64_t from_ms,
                                      std::int64_t to_ms) = 0;
  // Deletes the samples older than `before_ms`; returns how many.
  virtual std::int64_t delete_before(std::int64_t before_ms) = 0;
};

// The width of each of `points` buckets over [from_ms, to_ms): at least 1 ms.
std::int64_t bucket_width(std::int64_t from_ms, std::int64_t to_ms, int points);

}  // namespace quorvex::server::telemetry
