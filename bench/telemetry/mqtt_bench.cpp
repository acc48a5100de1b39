// The MQTT benchmark: P publishers (default 2,000, one MQTT source each) at R
// messages a second each (default 15: 30,000 a second) through a real
// mosquitto broker on a free loopback port, for S seconds, in two phases on
// the same broker and the same publishers:
//
// reference: P plain subscribers on the server's MQTT network thread that only
//   note each message's arrival: what the broker and the connections cost.
// server: the server's own path, P MQTT sources into the batch writer and a
//   SQLite file: every message is counted in the database at the end, and its
//   lag runs from the moment it was due to be published to the commit of its
//   batch.
//
// The publishers run in a child process (forked before any thread), so this
// process's CPU and memory are the subscribers' own. The benchmark fails
// (exit 1) when its premise breaks: mosquitto missing, a connection not made,
// the publishers unable to keep the rate, a message lost, dropped or
// malformed, or the database holding a different number than was published.
//
//   quorvex-mqtt-bench [--publishers P] [--rate R] [--seconds S]
//                      [--reference-seconds S] [--folder DIR]
#include <arpa/inet.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "telemetry/mqtt_network.hpp"
#include "telemetry/mqtt_subscriber.hpp"
#include "telemetry/sample_writer.hpp"
#include "telemetry/sqlite_sample_store.hpp"

namespace {

using namespace quorvex::server::telemetry;
using Steady = std::chrono::steady_clock;
using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::nanoseconds;

// An absolute path, used both for the check and for `execl`, so PATH plays no part in which broker
// runs.
constexpr const char* kMosquitto = "/usr/sbin/mosquitto";
// Publisher threads in the child process.
constexpr int kPublisherThreads = 4;
// How long connections may take, and how long the last messages may take to
// arrive after the publishers stop, before the run counts as failed.
constexpr auto kConnectLimit = std::chrono::seconds(120);
constexpr auto kDrainLimit = std::chrono::seconds(30);

// Ends the process at once, without destructors or exit handlers, so any thread can call it while
// others are still running. In the publisher child this also closes its pipe ends, which the
// parent notices as a short read.
[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "quorvex-mqtt-bench: %s\n", why.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// The steady clock is shared by all processes of the machine, so a start time taken in the parent
// means the same instant in the publisher child.
std::int64_t steady_ns() {
  return duration_cast<nanoseconds>(Steady::now().time_since_epoch()).count();
}

// Lags in 0.1 ms steps up to a minute (longer ones count as a minute).
class LagHistogram {
 public:
  void add(std::int64_t lag_ns) {
    // A lag of 2,350,000 ns falls in step 23. A negative lag counts as step 0 and anything from a
    // minute up lands in the last step.
    const auto step = std::clamp<std::int64_t>(lag_ns / 100'000, 0, kSteps - 1);
    ++counts_[static_cast<std::size_t>(step)];
    ++total_;
  }
  // Walks the steps until the running count reaches the wanted rank, then returns that step's
  // upper edge. With five lags and p = 0.5 the rank is ceil(2.5) = 3; if the third lag sits in
  // step 23 the answer is 2.4 ms. An empty histogram gives 0.
  double percentile_ms(double p) const {
    if (total_ == 0) return 0;
    const auto wanted = static_cast<std::int64_t>(std::ceil(p * static_cast<double>(total_)));
    std::int64_t seen = 0;
    for (std::size_t i = 0; i < counts_.size(); ++i) {
      seen += counts_[i];
      if (seen >= wanted) return static_cast<double>(i + 1) / 10.0;
    }
    return 60'000;
  }
  std::int64_t total() const { return total_; }

 private:
  // 600,000 steps of 0.1 ms make one minute. At eight bytes a count, each histogram takes about
  // 4.8 MB, and so does each copy of one.
  static constexpr std::int64_t kSteps = 600'000;
  std::vector<std::int64_t> counts_ = std::vector<std::int64_t>(kSteps);
  std::int64_t total_ = 0;
};

// The rate is per publisher, in messages a second; both durations are in seconds.
struct Plan {
  int publishers = 2000;
  int rate = 15;
  int seconds = 20;
  int reference_seconds = 10;
};

// When publisher `i`'s message `n` of a phase starting at `start_ns` is due:
// the publishers are spread evenly over one period.
std::int64_t due_ns(const Plan& plan, std::int64_t start_ns, int i, std::int64_t n) {
  // At 15 a second the period is 66,666,666 ns, and publisher 1,000 of 2,000 starts 33,333,333 ns
  // into it. Multiplying by `i` before dividing keeps the spread even. Both sides compute due
  // times here, so a message's lag needs no timestamp in its payload.
  const std::int64_t period = 1'000'000'000 / plan.rate;
  return start_ns + period * i / plan.publishers + period * n;
}

// Each publisher has its own topic and each subscriber takes exactly one, so a source's messages
// can be numbered by counting them.
std::string topic_of(int i) { return "bench/meter-" + std::to_string(i); }

// ---- the broker --------------------------------------------------------

int free_port() {
  // The address leaves the port at 0, so the kernel picks a free one at bind and getsockname reads
  // it back. The socket is closed again so that the broker can listen there.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    fail("no free loopback port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

// Tries a real connection and closes it straight away; start_broker uses this to learn when the
// broker is listening.
bool accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

struct Broker {
  pid_t pid = -1;
  int port = 0;
};

Broker start_broker(const std::filesystem::path& folder) {
  if (::access(kMosquitto, X_OK) != 0)
    fail(std::string(kMosquitto) + " is missing (Debian package mosquitto)");
  Broker broker;
  broker.port = free_port();
  const auto config = folder / "mosquitto.conf";
  // Queues deep enough that the broker never drops a message for a slow
  // subscriber (it would do so silently at its default of 1,000).
  std::ofstream(config) << "listener " << broker.port << " 127.0.0.1\n"
                        << "allow_anonymous true\npersistence false\nlog_dest none\n"
                        << "max_queued_messages 1000000\nset_tcp_nodelay true\n";
  // The child replaces itself with mosquitto. If that fails it leaves with 127 through `_exit`, so
  // it never runs the parent's code or flushes the parent's buffers.
  broker.pid = ::fork();
  if (broker.pid == 0) {
    ::execl(kMosquitto, kMosquitto, "-c", config.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const auto limit = Steady::now() + std::chrono::seconds(10);
  while (!accepts(broker.port)) {
    int status = 0;
    // Checking for an ended child on each pass reports a bad start, such as a failed exec, at once
    // instead of after the ten seconds.
    if (::waitpid(broker.pid, &status, WNOHANG) == broker.pid) fail("mosquitto exited at start");
    if (Steady::now() > limit) fail("mosquitto did not listen within 10 s");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return broker;
}

// Reads user and system time from /proc, in clock ticks: 250 ticks at 100 a second are 2.5 s. This
// works for the broker while it is still running.
double process_cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The program name stands in parentheses and may itself hold spaces or parentheses, so splitting
  // starts after the last one. The first field left is number 3, which is why the loop counts from
  // 3 to reach 14 and 15.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) {
      stime = std::stod(field);
      break;
    }
  }
  return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Covers all threads of this process but not its children, so neither the broker nor the
// publishers are included.
double own_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// `field` includes the colon, as in "VmRSS:". The number parser skips the blanks after it and
// stops before the unit. Returns -1 when no line starts with the field.
long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  }
  return -1;
}

// ---- the publishers (child process) -------------------------------------

// What the child reports after each phase.
struct PhaseReport {
  std::int64_t published = 0;  // acknowledged by the broker
  std::int64_t expected = 0;
  double late_p99_ms = 0;  // how far behind its due time a message went out
  double late_max_ms = 0;
};

// One thread's share of the publishers: client `k` here is publisher `first_ + k`. `run` and the
// callbacks it triggers work on that thread, while the child's main thread starts phases and polls
// for their end. The two sides meet in the atomic members.
class PublisherThread {
 public:
  PublisherThread(const Plan& plan, int port, int first, int count) : plan_(plan), first_(first) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    for (int i = 0; i < count; ++i) {
      // Without a client id the library makes up a random one, which it allows only for a clean
      // session. `this` comes back as `self` in the callbacks.
      mosquitto* client = mosquitto_new(nullptr, true, this);
      // Messages go out at QoS 1, so this fires when the broker has acknowledged one, not when it
      // has merely been sent.
      mosquitto_publish_callback_set(client, [](mosquitto*, void* self, int) {
        ++static_cast<PublisherThread*>(self)->acknowledged_;
      });
      mosquitto_connect_callback_set(client, [](mosquitto*, void* self, int result) {
        if (result == 0) ++static_cast<PublisherThread*>(self)->connected_;
      });
      if (mosquitto_connect_async(client, "127.0.0.1", port, 60) != MOSQ_ERR_SUCCESS)
        fail("a publisher cannot connect");
      clients_.push_back(client);
      epoll_event event{};
      // Only reading is watched here; `run` asks each client itself whether it has something to
      // write. The stored index leads from an event back to its client.
      event.events = EPOLLIN;
      event.data.u32 = static_cast<std::uint32_t>(i);
      ::epoll_ctl(epoll_, EPOLL_CTL_ADD, mosquitto_socket(client), &event);
    }
  }

  int connected() const { return connected_.load(); }

  // Runs the network until stop is set; publishes while a phase is on.
  void run(const std::atomic<bool>& stop) {
    std::array<epoll_event, 256> events{};
    while (!stop.load()) {
      // One time is used for the whole pass, so a message that falls due during the pass waits for
      // the next one.
      const std::int64_t now = steady_ns();
      if (phase_on_.load()) publish_due(now);
      for (mosquitto* client : clients_) {
        if (mosquitto_want_write(client)) mosquitto_loop_write(client, 1);
      }
      // The 1 ms timeout bounds how long an idle thread sleeps before it looks for due messages
      // again.
      const int ready = ::epoll_wait(epoll_, events.data(), 256, 1);
      for (int i = 0; i < ready; ++i) {
        mosquitto* client = clients_[events[i].data.u32];
        if (mosquitto_loop_read(client, 1) != MOSQ_ERR_SUCCESS) fail("a publisher lost the broker");
      }
      // The library's housekeeping, which includes the keepalive pings, needs no more than one
      // call a second, given the 60 s keepalive set at connect.
      if (now - last_misc_ > 1'000'000'000) {
        for (mosquitto* client : clients_) mosquitto_loop_misc(client);
        last_misc_ = now;
      }
    }
  }

  // Call this only once the previous phase is done, because the fields set here are otherwise in
  // use by the running thread. At 15 a second for 20 seconds each publisher has 300 messages to
  // send.
  void begin_phase(std::int64_t start_ns, int seconds) {
    start_ns_ = start_ns;
    per_publisher_ = static_cast<std::int64_t>(plan_.rate) * seconds;
    next_.assign(clients_.size(), 0);
    late_ = LagHistogram();
    published_ = 0;
    acknowledged_ = 0;
    // Must stay last: the running thread reads the schedule as soon as it sees this flag, so
    // everything before it has to be in place.
    phase_on_ = true;
  }
  // The flag is read first because `published_` stops growing once it is off; only then does
  // equality with the acknowledged count mean the end. Before the first message both counts are 0,
  // and the flag keeps that from looking finished.
  bool phase_done() const { return !phase_on_.load() && acknowledged_.load() == published_.load(); }
  std::int64_t acknowledged() const { return acknowledged_.load(); }
  std::int64_t expected() const {
    return per_publisher_ * static_cast<std::int64_t>(clients_.size());
  }
  const LagHistogram& lateness() const { return late_; }
  double late_max_ms() const { return late_max_ms_; }

 private:
  // Sends everything due by `now` for each client. After a stall the inner loop catches up with a
  // burst, so no message is skipped and the delay shows up as lateness instead.
  void publish_due(std::int64_t now) {
    bool any_left = false;
    for (std::size_t k = 0; k < clients_.size(); ++k) {
      const int i = first_ + static_cast<int>(k);
      while (next_[k] < per_publisher_ && due_ns(plan_, start_ns_, i, next_[k]) <= now) {
        const std::int64_t n = next_[k]++;
        // Gives 220.0 to 239.9 volts: message 5 of publisher 12 carries 17 / 10 above 220, so
        // 221.7.
        const double volts = 220.0 + static_cast<double>((n + i) % 200) / 10.0;
        char payload[160];
        const int length = std::snprintf(
            payload, sizeof payload,
            R"({"Ua":%.1f,"F":50.01,"PF":0.93,"THDu":3.2,"Unb":1.1,"Tcable":41.5,"n":%lld})", volts,
            static_cast<long long>(n));
        const std::string topic = topic_of(i);
        if (mosquitto_publish(clients_[k], nullptr, topic.c_str(), length, payload, 1, false) !=
            MOSQ_ERR_SUCCESS) {
          fail("a publisher could not publish");
        }
        ++published_;
        // The clock is read again after the publish call, so the lateness includes the call itself
        // and the messages sent earlier in this pass.
        const std::int64_t late = steady_ns() - due_ns(plan_, start_ns_, i, n);
        late_.add(late);
        late_max_ms_ = std::max(late_max_ms_, static_cast<double>(late) / 1e6);
      }
      any_left = any_left || next_[k] < per_publisher_;
    }
    // Turned off after the last lateness has been recorded, so the main thread can read the
    // histogram once it sees the phase done. `run` goes on handling the network, which brings in
    // the remaining acknowledgements.
    if (!any_left) phase_on_ = false;
  }

  // Held by reference, so the plan must outlive the thread.
  const Plan& plan_;
  int first_;
  int epoll_ = -1;
  std::vector<mosquitto*> clients_;
  std::vector<std::int64_t> next_;
  std::int64_t start_ns_ = 0, per_publisher_ = 0, last_misc_ = 0;
  LagHistogram late_;
  double late_max_ms_ = 0;
  std::atomic<bool> phase_on_{false};
  std::atomic<std::int64_t> published_{0}, acknowledged_{0};
  std::atomic<int> connected_{0};
};

// The child: connects every publisher, says so, then runs each phase it is
// told about ("start_ns seconds"), answering with its report; ends on EOF.
[[noreturn]] void publisher_process(const Plan& plan, int port, int commands, int reports) {
  mosquitto_lib_init();
  std::vector<std::unique_ptr<PublisherThread>> threads;
  // Rounds up so that nobody is left over: 10 publishers over four threads give 3, 3, 3 and 1. A
  // small number can need fewer threads, as 5 gives 2, 2 and 1.
  const int per_thread = (plan.publishers + kPublisherThreads - 1) / kPublisherThreads;
  for (int first = 0; first < plan.publishers; first += per_thread) {
    threads.push_back(std::make_unique<PublisherThread>(
        plan, port, first, std::min(per_thread, plan.publishers - first)));
  }
  std::atomic<bool> stop{false};
  std::vector<std::thread> running;
  // The pointer is copied into the lambda because the loop's reference is gone by the time the
  // thread runs.
  for (auto& thread : threads) running.emplace_back([&, t = thread.get()] { t->run(stop); });
  const auto connected = [&] {
    int sum = 0;
    for (auto& thread : threads) sum += thread->connected();
    return sum;
  };
  const auto limit = Steady::now() + kConnectLimit;
  while (connected() < plan.publishers) {
    if (Steady::now() > limit) fail("the publishers did not all connect");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const int ready = plan.publishers;
  // This count is the first thing on the report pipe; start_publishers blocks until it arrives, so
  // no phase begins before every publisher is connected.
  if (::write(reports, &ready, sizeof ready) != sizeof ready) ::_exit(1);
  std::int64_t command[2];
  // Blocks between phases. When the parent closes its end the read returns 0, which ends the loop
  // and leads to the orderly stop below.
  while (::read(commands, command, sizeof command) == sizeof command) {
    for (auto& thread : threads) thread->begin_phase(command[0], static_cast<int>(command[1]));
    // The limit runs from the phase's start, not from now: with a start one second ahead and a 20
    // s phase it is 1 + 20 + 30 = 51 s away.
    const auto give_up = Steady::now() + std::chrono::seconds(command[1]) + kDrainLimit +
                         duration_cast<Steady::duration>(nanoseconds(command[0] - steady_ns()));
    while (!std::all_of(threads.begin(), threads.end(), [](auto& t) { return t->phase_done(); })) {
      if (Steady::now() > give_up) fail("the broker did not acknowledge every published message");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    PhaseReport report;
    LagHistogram late;
    // Safe to add up without locks, since phase_done has been true for every thread and none of
    // them publishes until the next begin_phase.
    for (auto& thread : threads) {
      report.published += thread->acknowledged();
      report.expected += thread->expected();
      report.late_max_ms = std::max(report.late_max_ms, thread->late_max_ms());
    }
    // The threads' lateness: the worst thread's p99 (a bound on the whole).
    for (auto& thread : threads)
      report.late_p99_ms = std::max(report.late_p99_ms, thread->lateness().percentile_ms(0.99));
    // The struct travels as raw bytes, which works because both ends are the same program, split
    // by fork. It is far below the size up to which a pipe write is atomic, so the parent reads it
    // in one piece.
    if (::write(reports, &report, sizeof report) != sizeof report) ::_exit(1);
  }
  stop = true;
  for (auto& thread : running) thread.join();
  ::_exit(0);
}

struct Publishers {
  pid_t pid = -1;
  int commands = -1, reports = -1;
};

Publishers start_publishers(const Plan& plan, int port) {
  int commands[2], reports[2];
  // One pipe for each direction. Both are created after the broker was forked, so the broker holds
  // no copy of their ends that could hide an end of file.
  if (::pipe(commands) != 0 || ::pipe(reports) != 0) fail("no pipe");
  Publishers publishers;
  // Each side closes the ends it does not use. If the child kept the write end of `commands`, it
  // would never see the end of file that tells it to stop.
  publishers.pid = ::fork();
  if (publishers.pid == 0) {
    ::close(commands[1]);
    ::close(reports[0]);
    // Never returns, so the child cannot fall through into the parent's part.
    publisher_process(plan, port, commands[0], reports[1]);
  }
  ::close(commands[0]);
  ::close(reports[1]);
  publishers.commands = commands[1];
  publishers.reports = reports[0];
  int ready = 0;
  if (::read(publishers.reports, &ready, sizeof ready) != sizeof ready)
    fail("the publishers did not start (see above)");
  return publishers;
}

PhaseReport run_phase(const Publishers& publishers, std::int64_t start_ns, int seconds) {
  // Two 64-bit numbers, start and length, in the order and size publisher_process reads them.
  const std::int64_t command[2] = {start_ns, seconds};
  if (::write(publishers.commands, command, sizeof command) != sizeof command)
    fail("the publishers are gone");
  PhaseReport report;
  // Blocks for the whole phase: the report comes only after the broker has acknowledged every
  // message.
  if (::read(publishers.reports, &report, sizeof report) != sizeof report)
    fail("the publishers stopped during the phase (see above)");
  return report;
}

// ---- the two subscribing sides --------------------------------------------

// Arrivals per source, each message's lag from its due time, the phase's CPU.
class Arrivals {
 public:
  Arrivals(const Plan& plan) : plan_(plan), next_(static_cast<std::size_t>(plan.publishers)) {}
  // Takes no lock, so it has to run before run_phase sends the command, while no message can
  // arrive yet.
  void begin(std::int64_t start_ns) {
    start_ns_ = start_ns;
    std::fill(next_.begin(), next_.end(), 0);
    lags_ = LagHistogram();
  }
  // Message n of source i (they arrive in order for each source) arrived now.
  void arrived(int i) {
    std::lock_guard lock(mutex_);
    // The number is counted, not read from the payload. A lost message would shift all later ones
    // of that source to earlier due times, so the lags mean something only if everything arrived,
    // which wait_all_arrived insists on.
    const std::int64_t n = next_[static_cast<std::size_t>(i)]++;
    lags_.add(steady_ns() - due_ns(plan_, start_ns_, i, n));
  }
  std::int64_t total() {
    std::lock_guard lock(mutex_);
    return lags_.total();
  }
  // Returns a copy made under the lock, so the caller can evaluate it while messages may still be
  // counted.
  LagHistogram lags() {
    std::lock_guard lock(mutex_);
    return lags_;
  }

 private:
  const Plan& plan_;
  std::mutex mutex_;
  std::int64_t start_ns_ = 0;
  std::vector<std::int64_t> next_;
  LagHistogram lags_;
};

// Waits for the connections (`count_connected`) and then for every message.
template <typename Connected>
void wait_connected(int publishers, Connected count_connected, const char* side) {
  const auto limit = Steady::now() + kConnectLimit;
  while (count_connected() < publishers) {
    if (Steady::now() > limit) {
      fail(std::string(side) + ": only " + std::to_string(count_connected()) + " of " +
           std::to_string(publishers) + " subscribers connected");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void wait_all_arrived(Arrivals& arrivals, std::int64_t published, const char* side) {
  const auto limit = Steady::now() + kDrainLimit;
  // `published` is the number the broker acknowledged, so the target is fixed before the wait
  // begins and only the subscribers' side is still catching up.
  while (arrivals.total() < published) {
    if (Steady::now() > limit) {
      fail(std::string(side) + ": " + std::to_string(published - arrivals.total()) + " of " +
           std::to_string(published) + " messages never arrived");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

struct PhaseResult {
  PhaseReport publishers;
  LagHistogram lags;
  double seconds = 0;
  double cpu = 0;
  double broker_cpu = 0;
  long resident_kib = 0;
};

// Judges the 99th percentile and not the maximum, so a single short stall does not fail the run
// while a lasting delay does.
void check_publishers(const PhaseReport& report, const char* side) {
  if (report.published != report.expected) {
    fail(std::string(side) + ": the publishers had " + std::to_string(report.published) +
         " messages acknowledged of " + std::to_string(report.expected));
  }
  // A publisher a second behind no longer sends at the rate asked for.
  if (report.late_p99_ms > 1000) {
    fail(std::string(side) + ": the publishers fell behind (p99 " +
         std::to_string(report.late_p99_ms) + " ms late): the rate was not reached");
  }
}

// Plain clients: note the arrival and nothing else.
PhaseResult reference_phase(const Plan& plan, const Broker& broker, const Publishers& publishers) {
  Arrivals arrivals(plan);
  std::atomic<int> connected{0};
  struct Bare {
    Arrivals* arrivals;
    std::atomic<int>* connected;
    int index;
    std::string topic;
  };
  // The clients keep raw pointers to these entries. Holding each by unique_ptr keeps its address
  // fixed while the vector grows.
  std::vector<std::unique_ptr<Bare>> bare;
  std::vector<mosquitto*> clients;
  MqttNetwork network;
  for (int i = 0; i < plan.publishers; ++i) {
    bare.push_back(std::make_unique<Bare>(Bare{&arrivals, &connected, i, topic_of(i)}));
    mosquitto* client = mosquitto_new(nullptr, true, bare.back().get());
    // Subscribing has to wait for the broker's answer to the connection, hence the callback.
    mosquitto_connect_callback_set(client, [](mosquitto* c, void* self, int result) {
      if (result == 0) mosquitto_subscribe(c, nullptr, static_cast<Bare*>(self)->topic.c_str(), 1);
    });
    // Counts a client as connected only when the broker has confirmed the subscription. A message
    // published before that would have no subscriber and be lost.
    mosquitto_subscribe_callback_set(client, [](mosquitto*, void* self, int, int, const int*) {
      ++*static_cast<Bare*>(self)->connected;
    });
    mosquitto_message_callback_set(client, [](mosquitto*, void* self, const mosquitto_message*) {
      auto& me = *static_cast<Bare*>(self);
      me.arrivals->arrived(me.index);
    });
    mosquitto_connect_async(client, "127.0.0.1", broker.port, 60);
    network.add(client);
    clients.push_back(client);
  }
  wait_connected(
      plan.publishers, [&] { return connected.load(); }, "reference");
  PhaseResult result;
  // One second ahead, so the command reaches the publishers before their first message is due.
  const std::int64_t start = steady_ns() + 1'000'000'000;
  arrivals.begin(start);
  const double cpu = own_cpu_seconds(), broker_cpu = process_cpu_seconds(broker.pid);
  result.publishers = run_phase(publishers, start, plan.reference_seconds);
  check_publishers(result.publishers, "reference");
  wait_all_arrived(arrivals, result.publishers.published, "reference");
  // Measured after the last arrival, so the time includes the drain and the rate shown is what was
  // really carried through.
  result.seconds = static_cast<double>(steady_ns() - start) / 1e9;
  result.cpu = own_cpu_seconds() - cpu;
  result.broker_cpu = process_cpu_seconds(broker.pid) - broker_cpu;
  // Read before the clients are destroyed, so the figure includes their memory.
  result.resident_kib = status_kib("VmRSS:");
  result.lags = arrivals.lags();
  // All clients leave the network before the first one is destroyed, in two separate loops, so the
  // network thread holds none that is being freed.
  for (mosquitto* client : clients) network.remove(client);
  for (mosquitto* client : clients) {
    mosquitto_disconnect(client);
    mosquitto_destroy(client);
  }
  return result;
}

// Describes publisher `i` as a source the server would have configured. The id "meter-N" is also
// the key under which server_phase looks the samples up again.
SourceConfig mqtt_source(int i, int port) {
  SourceConfig source;
  source.id = "meter-" + std::to_string(i);
  source.site_type = "factory";
  source.poll_seconds = 1;
  MqttSource mqtt;
  mqtt.host = "127.0.0.1";
  mqtt.port = port;
  mqtt.topic = topic_of(i);
  // Indexed by the quantity's enum value, so the order must follow that enum, and each name must
  // match a key in the payload publish_due writes.
  const char* fields[] = {"Ua", "F", "PF", "THDu", "Unb", "Tcable"};
  for (const QuantityInfo& quantity : kQuantities) {
    mqtt.fields[static_cast<std::size_t>(quantity.quantity)] =
        fields[static_cast<std::size_t>(quantity.quantity)];
  }
  source.link = mqtt;
  return source;
}

struct ServerResult {
  PhaseResult phase;
  std::int64_t in_database = 0;
  std::int64_t batches_failed = 0;
  long peak_kib = 0;
};

ServerResult server_phase(const Plan& plan, const Broker& broker, const Publishers& publishers,
                          const std::filesystem::path& folder) {
  Arrivals arrivals(plan);
  // Declared outside the inner block because the samples are counted after the writer is gone.
  SqliteSampleStore store(folder / "mqtt.db");
  std::ostringstream log;
  std::mutex log_mutex;
  // Sources and statuses are complete before the first subscriber is built, so no later growth
  // moves an element that was passed by reference.
  std::vector<SourceConfig> sources;
  std::vector<std::unique_ptr<SourceStatus>> statuses;
  for (int i = 0; i < plan.publishers; ++i) {
    sources.push_back(mqtt_source(i, broker.port));
    statuses.push_back(std::make_unique<SourceStatus>(std::chrono::seconds(1)));
  }
  ServerResult result;
  {
    // The order of declaration sets the teardown: subscribers go first, then the network, then the
    // writer they hand their samples to.
    SampleWriter writer(store, log, log_mutex);
    MqttNetwork network;
    std::vector<std::unique_ptr<MqttSubscriber>> subscribers;
    for (int i = 0; i < plan.publishers; ++i) {
      subscribers.push_back(
          std::make_unique<MqttSubscriber>(sources[static_cast<std::size_t>(i)], network, writer,
                                           *statuses[static_cast<std::size_t>(i)], log, log_mutex,
                                           [&arrivals, i](const Sample&) { arrivals.arrived(i); }));
    }
    // Reads each source's status log, as the subscribers are not asked directly. A source adds at
    // most 1, even if its log holds several connections.
    const auto connected = [&] {
      int count = 0;
      for (const auto& status : statuses) {
        const auto snapshot = status->snapshot(Clock::now());
        count += std::any_of(snapshot.log.begin(), snapshot.log.end(),
                             [](const auto& event) { return event.kind == "connected"; });
      }
      return count;
    };
    wait_connected(plan.publishers, connected, "server");
    const std::int64_t start = steady_ns() + 1'000'000'000;
    arrivals.begin(start);
    const double cpu = own_cpu_seconds(), broker_cpu = process_cpu_seconds(broker.pid);
    result.phase.publishers = run_phase(publishers, start, plan.seconds);
    check_publishers(result.phase.publishers, "server");
    wait_all_arrived(arrivals, result.phase.publishers.published, "server");
    result.phase.seconds = static_cast<double>(steady_ns() - start) / 1e9;
    result.phase.cpu = own_cpu_seconds() - cpu;
    result.phase.broker_cpu = process_cpu_seconds(broker.pid) - broker_cpu;
    result.phase.resident_kib = status_kib("VmRSS:");
    result.phase.lags = arrivals.lags();
    // Has to be read here, while the writer still exists.
    result.batches_failed = writer.failed_batches();
    std::int64_t dropped = 0, malformed = 0;
    for (const auto& subscriber : subscribers) {
      dropped += subscriber->dropped();
      malformed += subscriber->malformed();
    }
    // Ends the run with the collected log, since either count means a message did not reach the
    // database as a sample.
    if (dropped || malformed) {
      fail("server: " + std::to_string(dropped) + " messages dropped, " +
           std::to_string(malformed) + " malformed\n" + log.str());
    }
  }
  // The peak covers the process's whole life so far, the reference phase included.
  result.peak_kib = status_kib("VmHWM:");
  for (int i = 0; i < plan.publishers; ++i) {
    // The range from 0 to the largest value takes in all of a meter's samples with a timestamp of
    // 0 or later.
    result.in_database +=
        static_cast<std::int64_t>(store.samples("meter-" + std::to_string(i), 0, INT64_MAX).size());
  }
  // Tests for equality, so a sample stored twice fails the run just like a missing one.
  if (result.in_database != result.phase.publishers.published) {
    fail("server: the database holds " + std::to_string(result.in_database) + " samples of " +
         std::to_string(result.phase.publishers.published) + " published");
  }
  return result;
}

// `name` is more than a label: exactly "server" selects the wording "committed", anything else
// "arrival".
void print_phase(const char* name, const Plan& plan, const PhaseResult& phase) {
  // Comes out a little under the planned rate because of the drain: 600,000 messages in 20.5 s are
  // about 29,268 a second.
  const double rate = static_cast<double>(phase.publishers.published) / phase.seconds;
  std::printf(
      "mqtt %s: %lld messages in %.1f s (%.0f a second), lag from due to %s: p50 %.1f ms, p99 "
      "%.1f ms, p99.9 %.1f ms; publishers late p99 %.1f ms, max %.1f ms\n",
      name, static_cast<long long>(phase.publishers.published), phase.seconds, rate,
      std::strcmp(name, "server") == 0 ? "committed" : "arrival", phase.lags.percentile_ms(0.5),
      phase.lags.percentile_ms(0.99), phase.lags.percentile_ms(0.999), phase.publishers.late_p99_ms,
      phase.publishers.late_max_ms);
  // CPU seconds over elapsed seconds give the average number of busy cores: 10 s of CPU in a 20 s
  // phase is 0.50.
  std::printf(
      "mqtt %s: CPU %.2f cores here (%d connections), broker %.2f cores, %ld KiB resident\n", name,
      phase.cpu / phase.seconds, plan.publishers, phase.broker_cpu / phase.seconds,
      phase.resident_kib);
}

}  // namespace

int main(int argc, char** argv) {
  Plan plan;
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "quorvex-mqtt-bench";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    // Text that is not a number becomes 0, which the check for at least 1 then rejects. For
    // --folder the number is not used.
    const int value = std::atoi(argv[i + 1]);
    if (option == "--publishers")
      plan.publishers = value;
    else if (option == "--rate")
      plan.rate = value;
    else if (option == "--seconds")
      plan.seconds = value;
    else if (option == "--reference-seconds")
      plan.reference_seconds = value;
    else if (option == "--folder")
      folder = argv[i + 1];
    else
      fail("unknown option " + option);
  }
  if (plan.publishers < 1 || plan.rate < 1 || plan.seconds < 1 || plan.reference_seconds < 1)
    fail("--publishers, --rate and the seconds must be at least 1");
  ::signal(SIGPIPE, SIG_IGN);
  // Deletes the folder with all its contents, here and again at the end, so --folder must not name
  // a directory that holds anything to keep.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // The broker comes first because the publishers need its port and connect as soon as they are
  // forked.
  const Broker broker = start_broker(folder);
  // Forked before this process starts any thread.
  const Publishers publishers = start_publishers(plan, broker.port);
  // Called after the fork; the child initialises the library for itself.
  mosquitto_lib_init();
  std::printf("mqtt: %d publishers at %d messages a second each (%d a second) through mosquitto\n",
              plan.publishers, plan.rate, plan.publishers * plan.rate);
  // Flushed so that progress shows before the long phase even when the output goes to a file or
  // pipe.
  std::fflush(stdout);
  const PhaseResult reference = reference_phase(plan, broker, publishers);
  print_phase("reference", plan, reference);
  std::fflush(stdout);
  const ServerResult server = server_phase(plan, broker, publishers, folder);
  print_phase("server", plan, server.phase);
  std::printf(
      "mqtt server: %lld samples in SQLite, the same as published (none lost); %lld batches "
      "failed; peak resident %ld KiB\n",
      static_cast<long long>(server.in_database), static_cast<long long>(server.batches_failed),
      server.peak_kib);
  // The lower bounds of 0.1 ms and 1e-9 cores keep the divisions from dividing by zero.
  std::printf(
      "mqtt server against the reference: p99 lag %.2f x, CPU %.2f x (target: %d a second "
      "sustained, nothing lost)\n",
      server.phase.lags.percentile_ms(0.99) / std::max(0.1, reference.lags.percentile_ms(0.99)),
      (server.phase.cpu / server.phase.seconds) / std::max(1e-9, reference.cpu / reference.seconds),
      plan.publishers * plan.rate);
  ::close(publishers.commands);
  ::waitpid(publishers.pid, nullptr, 0);
  ::kill(broker.pid, SIGTERM);
  ::waitpid(broker.pid, nullptr, 0);
  // Comes after the wait for the broker, so its process has ended before its configuration file
  // goes.
  std::filesystem::remove_all(folder);
  return 0;
}
