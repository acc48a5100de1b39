// New samples told to every server on one PostgreSQL database (LISTEN /
// NOTIFY): the server that polls a source announces each sample it stored,
// and every other server hands it to its own live streams and source status.
// Each server skips its own announcements (it has told its streams already).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "db/postgres/pg_database.hpp"
#include "telemetry/sample_store.hpp"

namespace quorvex::server::telemetry {

class PgSampleBus {
 public:
  // A sample stored by another server, with the round trip it was read in.
  using Heard = std::function<void(const Sample&, std::chrono::microseconds round_trip)>;

  // Listens on a connection of its own from the start (reconnecting after a
  // loss); `heard` runs on the listening thread.
  PgSampleBus(PgDatabase& database, Heard heard);
  ~PgSampleBus();
  PgSampleBus(const PgSampleBus&) = delete;
  PgSampleBus& operator=(const PgSampleBus&) = delete;

  // Tells the other servers; a failure is the caller's to log (the sample is stored).
  void announce(const Sample& sample, std::chrono::microseconds round_trip);
  // True once the listening connection has run LISTEN (for the tests).
  bool listening() const { return listening_.load(); }

 private:
  void listen();
  void heard_payload(const std::string& payload);

  PgDatabase& database_;
  Heard heard_;
  const std::string server_id_;  // random, tells this server's announcements apart
  int wake_[2] = {-1, -1};       // a pipe: written to stop the listener
  std::atomic<bool> listening_{false};
  std::thread listener_;
};

}  // namespace quorvex::server::telemetry
