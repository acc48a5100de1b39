// Samples in SQLite and in a real PostgreSQL, through the same interface and
// the same cases: no doubles, the newest, history in buckets with
// min/mean/max, the tables' own schema version, and retention.
#include <gtest/gtest.h>

#include <chrono>

#include <functional>
#include <memory>

#include "db/postgres/pg_database.hpp"
#include "db/sqlite.hpp"
#include "support/temp_dir.hpp"
#include "support/test_postgres.hpp"
#include "telemetry/pg_sample_store.hpp"
#include "telemetry/retention.hpp"
#include "telemetry/sqlite_sample_store.hpp"

namespace quorvex::server::telemetry {
namespace {

constexpr std::size_t kVoltage = static_cast<std::size_t>(Quantity::voltage);
constexpr std::size_t kThd = static_cast<std::size_t>(Quantity::thd);

Sample voltage_sample(const std::string& source, std::int64_t at_ms, double volts) {
  Sample sample;
  sample.source = source;
  sample.at_ms = at_ms;
  sample.values[kVoltage] = volts;
  return sample;
}

enum class Backend { sqlite, postgresql };

// One empty store of the backend under test; open() may be called again for
// a second store on the same data (as a restarted server opens it).
class SampleStoreTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::postgresql) {
      url = quorvex::testing::TestPostgres::shared().create_database();
    }
  }
  std::unique_ptr<SampleStore> open() {
    if (GetParam() == Backend::sqlite) return std::make_unique<SqliteSampleStore>(file);
    databases.push_back(std::make_unique<PgDatabase>(url, 2));
    return std::make_unique<PgSampleStore>(*databases.back());
  }

  quorvex::testing::TempDir dir;
  std::filesystem::path file = dir.path() / "quorvex.db";
  std::string url;
  std::vector<std::unique_ptr<PgDatabase>> databases;
};

TEST_P(SampleStoreTest, KeepsOneCopyAndFindsTheNewest) {
  const auto opened = open();
  SampleStore& store = *opened;
  EXPECT_FALSE(store.latest("room-1"));
  EXPECT_TRUE(store.add(voltage_sample("room-1", 1000, 230)));
  EXPECT_FALSE(store.add(voltage_sample("room-1", 1000, 231)));  // same time: kept once
  EXPECT_TRUE(store.add(voltage_sample("room-1", 2000, 232)));
  EXPECT_TRUE(store.add(voltage_sample("plant", 3000, 400)));

  const auto newest = store.latest("room-1");
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->at_ms, 2000);
  EXPECT_EQ(newest->values[kVoltage], 232);
  EXPECT_FALSE(newest->values[kThd]);  // not measured stays empty
  EXPECT_EQ(store.samples("room-1", 0, 10'000).size(), 2u);
  EXPECT_EQ(store.samples("room-1", 0, 10'000)[0].values[kVoltage], 230);
}

TEST_P(SampleStoreTest, ABatchIsStoredWholeAndCountsOnlyNewSamples) {
  const auto opened = open();
  SampleStore& store = *opened;
  store.add(voltage_sample("room-1", 2000, 230));
  const std::vector<Sample> batch = {voltage_sample("room-1", 1000, 229),
                                     voltage_sample("room-1", 2000, 999),
                                     voltage_sample("room-1", 3000, 231)};
  EXPECT_EQ(store.add_batch(batch), 2);
  const auto stored = store.samples("room-1", 0, 10'000);
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[1].values[kVoltage], 230);  // the sample already there is kept
}

// The database refuses any sample with this voltage (a trigger), so that a
// batch fails part-way, after some of its rows went in.
constexpr double kRefusedVolts = 666;

void refuse_samples(Backend backend, const std::filesystem::path& file, const std::string& url,
                    bool refuse) {
  if (backend == Backend::sqlite) {
    Connection raw(file);
    raw.exec(refuse ? "CREATE TRIGGER refuse_sample BEFORE INSERT ON telemetry_samples"
                      " WHEN NEW.voltage = 666 BEGIN SELECT RAISE(ABORT, 'refused'); END"
                    : "DROP TRIGGER refuse_sample");
    return;
  }
  if (refuse) {
    quorvex::testing::query_postgres(
        url,
        "CREATE FUNCTION refuse_sample() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
        " IF NEW.voltage = 666 THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$");
    quorvex::testing::query_postgres(url,
                                     "CREATE TRIGGER refuse_sample BEFORE INSERT ON "
                                     "telemetry_samples FOR EACH ROW EXECUTE FUNCTION "
                                     "refuse_sample()");
  } else {
    quorvex::testing::query_postgres(url, "DROP TRIGGER refuse_sample ON telemetry_samples");
  }
}

TEST_P(SampleStoreTest, AFailedBatchKeepsWhatWasCommittedAndItsRetryStoresEachSampleOnce) {
  const auto opened = open();
  SampleStore& store = *opened;
  ASSERT_EQ(
      store.add_batch({voltage_sample("room-1", 1000, 230), voltage_sample("room-1", 2000, 231)}),
      2);
  refuse_samples(GetParam(), file, url, true);
  // A resent sample, two new ones around the one the database refuses.
  const std::vector<Sample> batch = {
      voltage_sample("room-1", 2000, 231), voltage_sample("room-1", 3000, 232),
      voltage_sample("room-1", 4000, kRefusedVolts), voltage_sample("room-1", 5000, 233)};
  EXPECT_ANY_THROW(store.add_batch(batch));
  const auto after_failure = store.samples("room-1", 0, 10'000);
  ASSERT_EQ(after_failure.size(), 2u) << "the failed batch left some of its rows";
  EXPECT_EQ(after_failure[1].values[kVoltage], 231);

  refuse_samples(GetParam(), file, url, false);
  EXPECT_EQ(store.add_batch(batch), 3);
  EXPECT_EQ(store.add_batch(batch), 0);  // tried once more: nothing doubled
  std::vector<std::int64_t> times;
  for (const Sample& sample : store.samples("room-1", 0, 10'000)) times.push_back(sample.at_ms);
  EXPECT_EQ(times, (std::vector<std::int64_t>{1000, 2000, 3000, 4000, 5000}));
}

TEST_P(SampleStoreTest, HistoryGroupsIntoBucketsWithSpread) {
  const auto opened = open();
  SampleStore& store = *opened;
  // 0..9 s, one sample a second, voltage 220 + i.
  for (int i = 0; i < 10; ++i) store.add(voltage_sample("room-1", i * 1000, 220 + i));
  store.add(voltage_sample("other", 500, 999));

  const auto buckets = store.history("room-1", 0, 10'000, 2);
  ASSERT_EQ(buckets.size(), 2u);
  EXPECT_EQ(buckets[0].at_ms, 0);
  EXPECT_EQ(buckets[0].samples, 5);
  ASSERT_TRUE(buckets[0].values[kVoltage]);
  EXPECT_DOUBLE_EQ(buckets[0].values[kVoltage]->min, 220);
  EXPECT_DOUBLE_EQ(buckets[0].values[kVoltage]->mean, 222);
  EXPECT_DOUBLE_EQ(buckets[0].values[kVoltage]->max, 224);
  EXPECT_EQ(buckets[1].at_ms, 5000);
  EXPECT_DOUBLE_EQ(buckets[1].values[kVoltage]->mean, 227);
  EXPECT_FALSE(buckets[1].values[kThd]);

  // A range end is exclusive; a range with gaps leaves its empty buckets out.
  const auto partial = store.history("room-1", 2000, 9000, 7);
  ASSERT_EQ(partial.size(), 7u);
  EXPECT_EQ(partial.front().at_ms, 2000);
  EXPECT_EQ(partial.back().at_ms, 8000);
  EXPECT_EQ(store.history("room-1", 20'000, 30'000, 10).size(), 0u);
  // More buckets than milliseconds: one per millisecond at most.
  EXPECT_EQ(store.history("room-1", 0, 3, 2000).size(), 1u);
}

TEST_P(SampleStoreTest, TheTablesCarryTheirOwnSchemaVersion) {
  open()->add(voltage_sample("room-1", 1, 230));
  EXPECT_TRUE(open()->latest("room-1"));  // opening again migrates nothing twice

  if (GetParam() == Backend::sqlite) {
    Connection raw(file);
    auto version = raw.prepare("SELECT version FROM telemetry_schema");
    ASSERT_TRUE(version->step());
    EXPECT_EQ(version->int64(0), SqliteSampleStore::kSchemaVersion);
    EXPECT_FALSE(version->step());
    raw.exec("UPDATE telemetry_schema SET version = 99");
  } else {
    EXPECT_EQ(quorvex::testing::query_postgres(url, "SELECT version FROM telemetry_schema"),
              std::vector<std::string>{std::to_string(PgSampleStore::kSchemaVersion)});
    quorvex::testing::query_postgres(url, "UPDATE telemetry_schema SET version = 99");
  }
  EXPECT_THROW(open(), std::runtime_error);
}

TEST_P(SampleStoreTest, ValuesComeBackExactly) {
  const auto opened = open();
  Sample sample = voltage_sample("room-1", 1'700'000'000'123, 230.1 + 1e-12);
  sample.values[kThd] = -0.0001234567890123;
  opened->add(sample);
  const auto back = opened->latest("room-1");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->at_ms, sample.at_ms);
  EXPECT_EQ(back->values, sample.values);
}

TEST_P(SampleStoreTest, RetentionDeletesOnlyWhatIsOlderThanThePeriod) {
  const auto opened = open();
  SampleStore& store = *opened;
  const auto now = std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 1000);
  const auto ms = [](auto time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  };
  store.add(voltage_sample("room-1", ms(now - std::chrono::hours(24 * 31)), 220));
  store.add(voltage_sample("room-1", ms(now - std::chrono::hours(24 * 29)), 221));
  store.add(voltage_sample("room-1", ms(now), 222));

  // The background thread's first pass runs at start; it must have deleted
  // the one sample older than 30 days.
  RetentionCleaner cleaner(store, 30, std::chrono::hours(1), [now] { return now; });
  cleaner.wait_for_passes(1);
  const auto left = store.samples("room-1", 0, ms(now) + 1);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].values[kVoltage], 221);
  EXPECT_EQ(cleaner.clean_now(), 0);
}

// Named by backend, so that the build can tell the SQLite cases (in this
// process) from the PostgreSQL ones (a cluster of their own).
std::string backend_name(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::sqlite ? "sqlite" : "postgresql";
}
INSTANTIATE_TEST_SUITE_P(SQLite, SampleStoreTest, ::testing::Values(Backend::sqlite), backend_name);
INSTANTIATE_TEST_SUITE_P(PostgreSQL, SampleStoreTest, ::testing::Values(Backend::postgresql),
                         backend_name);

}  // namespace
}  // namespace quorvex::server::telemetry
