// One source's state over time: online while samples come, stale when the
// device answers without a usable sample, offline when it cannot be reached,
// and online again by itself.
#include <gtest/gtest.h>

#include "telemetry/source_status.hpp"

namespace quorvex::server::telemetry {
namespace {

using namespace std::chrono_literals;

const Clock::time_point t0 = Clock::time_point{} + 1'000'000s;

TEST(SourceStatus, StatesFollowTheSamplesAndTheLink) {
  SourceStatus status(10s);
  EXPECT_EQ(status.state(t0), SourceState::offline);  // nothing heard yet

  status.record_connected(t0, "127.0.0.1:502");
  status.record_sample(t0, 800us);
  EXPECT_EQ(status.state(t0 + 29s), SourceState::online);
  // Three intervals without a good sample while the device answers: stale.
  status.record_device_failure(t0 + 10s, "exception", "illegal data address", 900us);
  EXPECT_EQ(status.state(t0 + 29s), SourceState::online);
  EXPECT_EQ(status.state(t0 + 30s), SourceState::stale);
  // The device stops answering: offline.
  status.record_link_failure(t0 + 40s, "timeout", "no answer within 1000 ms");
  EXPECT_EQ(status.state(t0 + 40s), SourceState::offline);

  status.record_sample(t0 + 50s, 700us);
  const StatusSnapshot snapshot = status.snapshot(t0 + 50s);
  EXPECT_EQ(snapshot.state, SourceState::online);
  EXPECT_EQ(snapshot.last_good_sample, t0 + 50s);
  EXPECT_EQ(snapshot.last_error, "no answer within 1000 ms");
  EXPECT_EQ(snapshot.round_trip, 700us);
  std::vector<std::string> kinds;
  for (const CommunicationEvent& event : snapshot.log) kinds.push_back(event.kind);
  EXPECT_EQ(kinds, (std::vector<std::string>{"connected", "exception", "timeout", "recovered"}));
}

TEST(SourceStatus, RepeatedFailuresAreLoggedOnceAndTheLogKeepsTheNewest) {
  SourceStatus status(1s);
  for (int i = 0; i < 5; ++i)
    status.record_link_failure(t0 + i * 1s, "refused", "connection refused");
  EXPECT_EQ(status.snapshot(t0 + 5s).log.size(), 1u);

  for (int i = 0; i < 150; ++i) {
    status.record_link_failure(t0 + i * 1s, "timeout", "attempt " + std::to_string(i));
  }
  const StatusSnapshot snapshot = status.snapshot(t0 + 200s);
  ASSERT_EQ(snapshot.log.size(), kCommunicationLogSize);
  EXPECT_EQ(snapshot.log.front().detail, "attempt 50");
  EXPECT_EQ(snapshot.log.back().detail, "attempt 149");
}

}  // namespace
}  // namespace quorvex::server::telemetry
