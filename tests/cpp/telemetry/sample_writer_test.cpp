// The batch writer on a real SQLite file: a sample is acknowledged only once
// its batch has committed, a batch the database refuses is kept and tried
// again (nothing lost that was acknowledged, nothing stored twice), a full
// queue refuses at once, and stopping stores what is still queued.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "db/sqlite.hpp"
#include "meter_fixture.hpp"
#include "support/temp_dir.hpp"
#include "telemetry/sample_writer.hpp"
#include "telemetry/sqlite_sample_store.hpp"

namespace quorvex::server::telemetry {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kVoltage = static_cast<std::size_t>(Quantity::voltage);

Sample voltage_sample(std::int64_t at_ms, double volts) {
  Sample sample;
  sample.source = "plant";
  sample.at_ms = at_ms;
  sample.values[kVoltage] = volts;
  return sample;
}

// The acknowledgements a writer gave, in order.
class Acknowledgements {
 public:
  SampleWriter::Stored callback() {
    return [this](const Sample& sample) {
      std::lock_guard lock(mutex_);
      times_.push_back(sample.at_ms);
      changed_.notify_all();
    };
  }
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return times_.size() >= count; });
  }
  std::vector<std::int64_t> times() {
    std::lock_guard lock(mutex_);
    return times_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::int64_t> times_;
};

class SampleWriterTest : public ::testing::Test {
 protected:
  std::vector<std::int64_t> stored_times() {
    std::vector<std::int64_t> times;
    for (const Sample& sample : store.samples("plant", 0, INT64_MAX)) times.push_back(sample.at_ms);
    return times;
  }
  // A trigger on the table: the database refuses the samples `when` matches.
  void refuse(const std::string& when) {
    const std::string trigger =
        "CREATE TRIGGER refuse_sample BEFORE INSERT ON telemetry_samples WHEN " + when +
        " BEGIN SELECT RAISE(ABORT, 'refused by the database'); END";
    Connection(file).exec(trigger.c_str());
  }
  void accept_again() { Connection(file).exec("DROP TRIGGER refuse_sample"); }

  quorvex::testing::TempDir dir;
  std::filesystem::path file = dir.path() / "quorvex.db";
  SqliteSampleStore store{file};
  WatchedLog log;
};

TEST_F(SampleWriterTest, AcknowledgesOnlyWhatCommittedAndRetriesARefusedBatchUntilItIsStored) {
  Acknowledgements acknowledged;
  const SampleWriter::Stored stored = acknowledged.callback();
  SampleWriter writer(store, log, log.writer_mutex());
  ASSERT_TRUE(writer.submit(voltage_sample(1000, 230), &stored));
  ASSERT_TRUE(acknowledged.wait_for(1));

  refuse("NEW.voltage = 666");
  for (const Sample& sample :
       {voltage_sample(2000, 231), voltage_sample(3000, 666), voltage_sample(4000, 232)}) {
    ASSERT_TRUE(writer.submit(sample, &stored));
  }
  ASSERT_TRUE(log.wait_for("refused by the database (", 20s)) << log.text();
  // Whatever was acknowledged is stored, and the refused sample is neither.
  const auto during = acknowledged.times();
  EXPECT_EQ(during, stored_times());
  EXPECT_EQ(std::count(during.begin(), during.end(), 3000), 0);

  accept_again();
  ASSERT_TRUE(acknowledged.wait_for(4)) << log.text();
  const std::vector<std::int64_t> all = {1000, 2000, 3000, 4000};
  EXPECT_EQ(acknowledged.times(), all);  // each once, in order
  EXPECT_EQ(stored_times(), all);
  EXPECT_GE(writer.failed_batches(), 1);
  EXPECT_EQ(writer.committed(), 4);
}

TEST_F(SampleWriterTest, AFullQueueRefusesANewSampleAtOnceAndKeepsTheQueuedOnes) {
  refuse("1");
  Acknowledgements acknowledged;
  const SampleWriter::Stored stored = acknowledged.callback();
  {
    SampleWriter writer(store, log, log.writer_mutex());
    // One batch may be out of the queue, in flight; the rest fill it.
    std::int64_t accepted = 0;
    for (std::int64_t i = 0;
         i < static_cast<std::int64_t>(kMaxQueuedSamples + kMaxBatchSamples + 1); ++i) {
      if (!writer.submit(voltage_sample(i + 1, 230), &stored)) break;
      ++accepted;
    }
    EXPECT_GE(accepted, static_cast<std::int64_t>(kMaxQueuedSamples));
    EXPECT_LE(accepted, static_cast<std::int64_t>(kMaxQueuedSamples + kMaxBatchSamples));
    EXPECT_FALSE(writer.submit(voltage_sample(0, 230), &stored));
    accept_again();
    ASSERT_TRUE(acknowledged.wait_for(static_cast<std::size_t>(accepted))) << log.text();
    EXPECT_EQ(static_cast<std::int64_t>(stored_times().size()), accepted);
  }
}

TEST_F(SampleWriterTest, StoppingStoresWhatIsStillQueuedAndAForgottenCallerHearsNothing) {
  Acknowledgements acknowledged;
  const SampleWriter::Stored stored = acknowledged.callback();
  refuse("1");  // so that everything is still queued when its caller goes
  {
    SampleWriter writer(store, log, log.writer_mutex());
    for (int i = 1; i <= 2000; ++i) ASSERT_TRUE(writer.submit(voltage_sample(i, 230), &stored));
    ASSERT_TRUE(log.wait_for("refused by the database (", 20s)) << log.text();
    writer.forget(&stored);
    accept_again();
  }
  EXPECT_EQ(stored_times().size(), 2000u);  // written on the way out
  EXPECT_TRUE(acknowledged.times().empty());
}

}  // namespace
}  // namespace quorvex::server::telemetry
