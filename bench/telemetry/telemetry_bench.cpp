// The telemetry benchmark, two parts, each against a reference in the same run:
//
// history: one day of samples at 1 s (86,400) in SQLite, read back as 288
//   buckets with min/mean/max against a full read of the same range.
// polling: N simulated meters (in a child process, each on its own loopback
//   port) polled every second by N pollers into SQLite: samples stored per
//   second against the N a second asked for, the poll round trip's p50/p99,
//   and the pollers' CPU and memory.
//
//   quorvex-telemetry-bench [--devices N] [--seconds S] [--folder DIR]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "meter_simulator.hpp"
#include "six_point_meter.hpp"
#include "telemetry/modbus_poller.hpp"
#include "telemetry/sqlite_sample_store.hpp"

namespace {

using namespace quorvex::server::telemetry;
using Steady = std::chrono::steady_clock;

double ms_since(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// The tests' meter map, with room for a loaded machine's slower answers.
ModbusTcpSource meter_map(int port) { return six_point_meter(port, 1000); }

void history_part(const std::filesystem::path& folder) {
  SqliteSampleStore store(folder / "history.db");
  constexpr std::int64_t kDay = 86'400;
  const std::int64_t start = 1'798'000'000'000;
  std::vector<Sample> day;
  day.reserve(kDay);
  for (std::int64_t i = 0; i < kDay; ++i) {
    Sample sample;
    sample.source = "room-1";
    sample.at_ms = start + i * 1000;
    for (std::size_t q = 0; q < kQuantityCount; ++q)
      sample.values[q] = 100.0 + static_cast<double>((i + q) % 97);
    day.push_back(sample);
  }
  const auto loading = Steady::now();
  store.add_batch(day);
  const double load_ms = ms_since(loading);

  std::vector<double> buckets_ms, full_ms;
  std::size_t buckets = 0, rows = 0;
  for (int round = 0; round < 5; ++round) {
    auto t = Steady::now();
    buckets = store.history("room-1", start, start + kDay * 1000, 288).size();
    buckets_ms.push_back(ms_since(t));
    t = Steady::now();
    rows = store.samples("room-1", start, start + kDay * 1000).size();
    full_ms.push_back(ms_since(t));
  }
  std::printf("history: %zu samples stored in %.0f ms (one transaction)\n", day.size(), load_ms);
  std::printf(
      "history: 288 buckets (%zu returned) in %.1f ms, full read of %zu rows in %.1f ms: "
      "%.2f of the full read's time (target: buckets < 50 ms)\n",
      buckets, median(buckets_ms), rows, median(full_ms), median(buckets_ms) / median(full_ms));
}

// The simulated meters live in a child process (forked before any thread), so
// that this process's CPU, memory and descriptors are the pollers' own.
struct MeterFarm {
  pid_t pid = -1;
  int keep_alive = -1;  // closing it ends the child
  std::vector<int> ports;
};

MeterFarm start_meter_farm(int devices) {
  int ports_pipe[2], alive_pipe[2];
  if (::pipe(ports_pipe) != 0 || ::pipe(alive_pipe) != 0) throw std::runtime_error("no pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ports_pipe[0]);
    ::close(alive_pipe[1]);
    std::vector<std::unique_ptr<quorvex::meter_simulator::MeterSimulator>> meters;
    for (int i = 0; i < devices; ++i) {
      meters.push_back(std::make_unique<quorvex::meter_simulator::MeterSimulator>(
          meter_map(0), *quorvex::meter_simulator::scenario_named("drift")));
      const int port = meters.back()->port();
      if (::write(ports_pipe[1], &port, sizeof port) != sizeof port) ::_exit(1);
    }
    char byte;
    while (::read(alive_pipe[0], &byte, 1) > 0) {
    }
    ::_exit(0);  // the meters' threads end with the process
  }
  ::close(ports_pipe[1]);
  ::close(alive_pipe[0]);
  MeterFarm farm{child, alive_pipe[1], {}};
  for (int i = 0; i < devices; ++i) {
    int port = 0;
    if (::read(ports_pipe[0], &port, sizeof port) != sizeof port)
      throw std::runtime_error("the meters did not start");
    farm.ports.push_back(port);
  }
  ::close(ports_pipe[0]);
  return farm;
}

void polling_part(const std::filesystem::path& folder, int devices, int seconds) {
  MeterFarm farm = start_meter_farm(devices);
  SqliteSampleStore store(folder / "polling.db");
  std::vector<std::unique_ptr<SourceConfig>> sources;
  std::vector<std::unique_ptr<SourceStatus>> statuses;
  for (int i = 0; i < devices; ++i) {
    auto source = std::make_unique<SourceConfig>();
    source->id = "meter-" + std::to_string(i);
    source->site_type = "park";
    source->poll_seconds = 1;
    source->link = meter_map(farm.ports[static_cast<std::size_t>(i)]);
    sources.push_back(std::move(source));
    statuses.push_back(std::make_unique<SourceStatus>(std::chrono::seconds(1)));
  }
  std::ostringstream log;
  std::mutex log_mutex;
  std::mutex count_mutex;
  std::int64_t stored = 0;
  const double cpu_before = cpu_seconds();
  const auto started = Steady::now();
  std::vector<std::unique_ptr<ModbusPoller>> pollers;
  for (int i = 0; i < devices; ++i) {
    pollers.push_back(std::make_unique<ModbusPoller>(*sources[i], store, *statuses[i], log,
                                                     log_mutex, [&](const Sample&) {
                                                       std::lock_guard lock(count_mutex);
                                                       ++stored;
                                                     }));
  }
  // Once a second every source's last round trip is read, as the API would.
  std::vector<double> round_trips;
  for (int s = 0; s < seconds; ++s) {
    std::this_thread::sleep_until(started + std::chrono::seconds(s + 1));
    for (const auto& status : statuses) {
      const auto snapshot = status->snapshot(Clock::now());
      if (snapshot.round_trip)
        round_trips.push_back(static_cast<double>(snapshot.round_trip->count()) / 1000.0);
    }
  }
  const double elapsed = ms_since(started) / 1000.0;
  const double cpu = cpu_seconds() - cpu_before;
  std::int64_t count = 0;
  {
    std::lock_guard lock(count_mutex);
    count = stored;
  }
  pollers.clear();
  ::close(farm.keep_alive);
  ::waitpid(farm.pid, nullptr, 0);
  std::sort(round_trips.begin(), round_trips.end());
  const auto percentile = [&](double p) {
    return round_trips.empty()
               ? 0.0
               : round_trips[static_cast<std::size_t>(p * (round_trips.size() - 1))];
  };
  std::printf(
      "polling: %d devices at 1 s for %.0f s: %.0f samples stored per second (%.2f of the %d asked "
      "for)\n",
      devices, elapsed, count / elapsed, count / elapsed / devices, devices);
  std::printf("polling: round trip p50 %.2f ms, p99 %.2f ms\n", percentile(0.5), percentile(0.99));
  std::printf(
      "polling: CPU %.2f cores per 1,000 devices, %ld KiB resident (the pollers' process; the "
      "meters run in another)\n",
      cpu / elapsed * 1000.0 / devices, resident_kib());
}

}  // namespace

int main(int argc, char** argv) {
  int devices = 1000;
  int seconds = 20;
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "quorvex-telemetry-bench";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--devices"))
      devices = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--seconds"))
      seconds = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--folder"))
      folder = argv[i + 1];
  }
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  history_part(folder);
  polling_part(folder, devices, seconds);
  std::filesystem::remove_all(folder);
  return 0;
}
