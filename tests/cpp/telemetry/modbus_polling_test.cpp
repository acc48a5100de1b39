// Reading meters over Modbus TCP against the meter simulator: the requests
// sent, each misbehaviour's outcome and log text, and recovery.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <unistd.h>

#include <optional>

#include "meter_fixture.hpp"
#include "meter_simulator.hpp"
#include "support/temp_dir.hpp"
#include "telemetry/low_descriptor.hpp"
#include "telemetry/modbus_poller.hpp"
#include "telemetry/modbus_reader.hpp"
#include "telemetry/sqlite_sample_store.hpp"

namespace quorvex::server::telemetry {
namespace {

using meter_simulator::MeterSimulator;
using meter_simulator::Misbehaviour;
using meter_simulator::Scenario;
using namespace std::chrono_literals;

// Drives ModbusReader and ModbusPoller against a meter simulator that can be told to misbehave.
// The simulator is built from a map with port 0, and a second map with the port it reports goes to
// the reader. The reader tests call poll() by hand and check one result at a time, while the last
// test lets a poller run and watches it through its store, status, log and callback. Between them
// sit a check of the back-off arithmetic and one that uses up the low descriptor numbers.
Scenario nominal() { return *meter_simulator::scenario_named("steady"); }

// A missing reading becomes -1, a number none of these tests expects, so it fails the comparison
// instead of throwing.
double value(const PollResult& result, Quantity quantity) {
  return result.values[static_cast<std::size_t>(quantity)].value_or(-1);
}

TEST(ModbusReading, ReadsTheMapInOneRequestPerTableWithReadCodesOnly) {
  MeterSimulator meter(six_point_meter(0), nominal());
  const ModbusTcpSource map = six_point_meter(meter.port());
  ModbusReader reader(map);
  const PollResult result = reader.poll();
  ASSERT_EQ(result.outcome, PollOutcome::sample) << result.detail;
  // Set on the poll that opened the connection.
  EXPECT_TRUE(result.connected_now);
  EXPECT_NEAR(value(result, Quantity::voltage), 220, 1e-4);
  EXPECT_NEAR(value(result, Quantity::frequency), 50, 1e-4);
  EXPECT_NEAR(value(result, Quantity::power_factor), 0.95, 1e-9);
  EXPECT_NEAR(value(result, Quantity::thd), 2.5, 1e-9);
  EXPECT_NEAR(value(result, Quantity::unbalance), 1.2, 1e-9);
  EXPECT_NEAR(value(result, Quantity::temperature), 45, 1e-9);
  ASSERT_EQ(result.readings.size(), 6u);

  // Holding 0-6 in one read (function 3), input 10 in another (function 4),
  // nothing else ever.
  EXPECT_EQ(meter.requests_by_function(), (std::map<int, int>{{3, 1}, {4, 1}}));
  // A second poll on the same reader, so that the connection count below has something to prove.
  EXPECT_EQ(reader.poll().outcome, PollOutcome::sample);
  EXPECT_EQ(meter.connections(), 1);  // the connection is kept between polls
}

struct MisbehaviourCase {
  const char* name;
  Misbehaviour how;
  // Matters only for Misbehaviour::exception; the other rows pass 0.
  int exception_code;
  PollOutcome outcome;
  const char* detail;  // part of the log line
};

const MisbehaviourCase kMisbehaviours[] = {
    {"illegal data address", Misbehaviour::exception, 2, PollOutcome::exception,
     "illegal data address (exception 2) reading holding registers 0-6"},
    {"device busy", Misbehaviour::exception, 6, PollOutcome::exception,
     "server device busy (exception 6)"},
    {"stall", Misbehaviour::stall, 0, PollOutcome::timeout, "no answer within 300 ms"},
    {"wrong transaction id", Misbehaviour::wrong_transaction_id, 0, PollOutcome::malformed,
     "reading holding registers 0-6"},
    {"short frame", Misbehaviour::short_frame, 0, PollOutcome::malformed,
     "reading holding registers 0-6"},
    {"bytes after the frame", Misbehaviour::long_frame, 0, PollOutcome::malformed,
     "the answer is 4 bytes longer than its frame reading holding registers 0-6"},
    {"dropped mid-frame", Misbehaviour::drop_mid_frame, 0, PollOutcome::lost,
     "the device closed the connection"},
    {"refused", Misbehaviour::refuse, 0, PollOutcome::refused, "cannot connect to 127.0.0.1:"},
};

TEST(ModbusReading, EachMisbehaviourIsNamedAndTheNextGoodAnswerRecovers) {
  for (const MisbehaviourCase& c : kMisbehaviours) {
    SCOPED_TRACE(c.name);
    // A new simulator and reader for each row, so no failure carries over into the next.
    MeterSimulator meter(six_point_meter(0), nominal());
    const ModbusTcpSource map = six_point_meter(meter.port());
    ModbusReader reader(map);
    // A good poll first, so the misbehaviour meets a connection that is already open.
    ASSERT_EQ(reader.poll().outcome, PollOutcome::sample);

    meter.misbehave(c.how, c.exception_code);
    PollResult failed = reader.poll();
    // A refusal shows on the kept connection first as its loss, then as a refusal.
    if (c.how == Misbehaviour::refuse && failed.outcome == PollOutcome::lost)
      failed = reader.poll();
    EXPECT_EQ(failed.outcome, c.outcome) << failed.detail;
    EXPECT_NE(failed.detail.find(c.detail), std::string::npos) << failed.detail;
    // Only an exception counts as having reached the device, since it is a proper answer that says
    // no; malformed answers, timeouts and lost or refused connections do not.
    EXPECT_EQ(reached_device(failed.outcome), c.outcome == PollOutcome::exception);

    meter.misbehave(Misbehaviour::none);
    // The same reader, with no reset in between: one poll has to be enough to recover,
    // reconnecting if needed.
    const PollResult again = reader.poll();
    EXPECT_EQ(again.outcome, PollOutcome::sample) << again.detail;
    EXPECT_NEAR(value(again, Quantity::voltage), 220, 1e-4);
  }
}

// Every free descriptor number below FD_SETSIZE, and one above, held open as
// a busy server's connections hold them; closed at the end.
class LowNumbersTaken {
 public:
  LowNumbersTaken() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // With a soft limit of FD_SETSIZE the highest possible descriptor would be FD_SETSIZE - 1.
    // Twice that leaves room for the one above and for the sockets the test opens afterwards. If
    // the hard limit is too low, nothing changes and all_taken() reports the shortfall.
    if (limit.rlim_cur < 2 * FD_SETSIZE && limit.rlim_max >= 2 * FD_SETSIZE) {
      limit.rlim_cur = 2 * FD_SETSIZE;
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    // open() returns the lowest free number, so the loop fills every gap from the bottom up. It
    // ends with the first descriptor at or above FD_SETSIZE, which is kept too, or with -1 when no
    // more can be opened.
    for (int fd = 0; fd >= 0 && fd < FD_SETSIZE;) {
      fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd >= 0) held_.push_back(fd);
    }
  }
  ~LowNumbersTaken() {
    for (int fd : held_) ::close(fd);
  }
  // Numbers were handed out in rising order, so if the last one is at or above FD_SETSIZE, none
  // below it was left free.
  bool all_taken() const { return !held_.empty() && held_.back() >= FD_SETSIZE; }

 private:
  std::vector<int> held_;
};

TEST(ModbusReading, AConnectionNumberedAbove1023IsPolledOnTheNumberTheReaderKept) {
  MeterSimulator meter(six_point_meter(0), nominal());
  const ModbusTcpSource map = six_point_meter(meter.port());
  ModbusReader reader(map);  // takes its number at start
  // Must come after the reader, which needs a free low number when it is constructed, and before
  // the first poll, so that the connection's socket gets a high one.
  const LowNumbersTaken taken;
  if (!taken.all_taken()) GTEST_SKIP() << "this process may not open 1,024 descriptors";
  EXPECT_THROW(LowDescriptor(), std::runtime_error);  // none left below FD_SETSIZE

  // Each connection's socket is numbered 1024 or above, where libmodbus's
  // select() would abort the process.
  PollResult result = reader.poll();
  ASSERT_EQ(result.outcome, PollOutcome::sample) << result.detail;
  // Dropping the connection forces a second connect, which shows that the kept number serves later
  // sockets as well as the first.
  meter.misbehave(Misbehaviour::drop_mid_frame);
  EXPECT_EQ(reader.poll().outcome, PollOutcome::lost);
  meter.misbehave(Misbehaviour::none);
  result = reader.poll();
  EXPECT_TRUE(result.connected_now);
  EXPECT_EQ(result.outcome, PollOutcome::sample) << result.detail;
  EXPECT_NEAR(value(result, Quantity::voltage), 220, 1e-4);
}

TEST(ModbusReading, AnImpossibleValueSpoilsTheSample) {
  // The steady scenario with one reading changed: THD at 150 %, beyond its limit of 100. The other
  // five stay plausible, yet the poll as a whole must come back as bad_value.
  MeterSimulator meter(six_point_meter(0), [](double) {
    Readings values = (*meter_simulator::scenario_named("steady"))(0);
    values[static_cast<std::size_t>(Quantity::thd)] = 150;
    return values;
  });
  const ModbusTcpSource map = six_point_meter(meter.port());
  ModbusReader reader(map);
  const PollResult result = reader.poll();
  EXPECT_EQ(result.outcome, PollOutcome::bad_value);
  EXPECT_EQ(result.detail, "thd: 150 is outside 0 to 100 %");
}

TEST(BackOff, DoublesFromTheIntervalUpToAMinute) {
  EXPECT_EQ(next_attempt_after(1s, 0), 1s);
  EXPECT_EQ(next_attempt_after(1s, 1), 1s);
  // From 2 on, each step doubles the wait: interval * 2^(n - 1), so n = 4 gives 1 s * 8 = 8 s.
  EXPECT_EQ(next_attempt_after(1s, 2), 2s);
  EXPECT_EQ(next_attempt_after(1s, 4), 8s);
  // 2^6 = 64 s, cut to the 60 s ceiling.
  EXPECT_EQ(next_attempt_after(1s, 7), 60s);
  // A count this large would overflow a plain shift or repeated doubling, so the ceiling has to
  // hold here too.
  EXPECT_EQ(next_attempt_after(1s, 1000), 60s);
  EXPECT_EQ(next_attempt_after(30s, 2), 60s);
  EXPECT_EQ(next_attempt_after(120s, 3), 120s);  // a slow source never polls faster
}

TEST(ModbusPolling, StoresSamplesLogsALostMeterAndRecoversByItself) {
  quorvex::testing::TempDir dir;
  SqliteSampleStore store(dir.path() / "quorvex.db");
  MeterSimulator meter(six_point_meter(0), nominal());
  SourceConfig source;
  source.id = "room-1";
  source.site_type = "park";
  source.poll_seconds = 1;
  // The second argument is the answer timeout in milliseconds, which the expected "within 200 ms"
  // texts below repeat.
  source.link = six_point_meter(meter.port(), 200);
  SourceStatus status(1s);
  WatchedLog log;
  std::mutex stored_mutex;
  std::condition_variable stored_changed;
  int stored = 0;
  // True once at least `count` samples have been stored since the start, including those that came
  // before the call; false after 10 s.
  const auto wait_for_samples = [&](int count) {
    std::unique_lock lock(stored_mutex);
    return stored_changed.wait_for(lock, 10s, [&] { return stored >= count; });
  };

  // Declared last so that it is destroyed first, while the store, status, log and the variables
  // its callback captures still exist.
  ModbusPoller poller(source, store, status, log, log.writer_mutex(), [&](const Sample&) {
    std::lock_guard lock(stored_mutex);
    ++stored;
    stored_changed.notify_all();
  });
  ASSERT_TRUE(wait_for_samples(1));
  EXPECT_TRUE(log.wait_for("telemetry: room-1: connected: 127.0.0.1:", 1s)) << log.text();
  const auto newest = store.latest("room-1");
  ASSERT_TRUE(newest);
  EXPECT_NEAR(newest->values[static_cast<std::size_t>(Quantity::voltage)].value_or(0), 220, 1e-4);

  meter.misbehave(Misbehaviour::stall);
  ASSERT_TRUE(log.wait_for("telemetry: room-1: timeout: no answer within 200 ms", 5s))
      << log.text();
  EXPECT_EQ(status.snapshot(Clock::now()).last_error,
            "no answer within 200 ms reading holding registers 0-6");

  meter.misbehave(Misbehaviour::none);
  ASSERT_TRUE(log.wait_for("telemetry: room-1: recovered", 10s)) << log.text();
  EXPECT_EQ(status.state(Clock::now()), SourceState::online);
  // The status keeps its events oldest first: the connection opens the list and the recovery
  // closes it. The timeout is searched for, because its place between them is not fixed.
  std::vector<std::string> kinds;
  for (const auto& event : status.snapshot(Clock::now()).log) kinds.push_back(event.kind);
  EXPECT_EQ(kinds.front(), "connected");
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), "timeout"), kinds.end());
  EXPECT_EQ(kinds.back(), "recovered");
}

}  // namespace
}  // namespace quorvex::server::telemetry
