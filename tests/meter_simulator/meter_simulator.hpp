// A Modbus TCP meter for development and tests: it serves the registers of a
// meter map (the server's own configuration of the source) with values that
// follow a scenario, and misbehaves on request the ways field devices do.
// Everything runs on its own threads; every member function is thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "telemetry/sample_store.hpp"
#include "telemetry/telemetry_config.hpp"

namespace quorvex::meter_simulator {

enum class Misbehaviour {
  none,
  refuse,                // stop listening: connections are refused
  stall,                 // take requests, never answer
  exception,             // answer every read with an exception code
  wrong_transaction_id,  // answer with another request's transaction id
  short_frame,           // a well-framed answer with fewer registers than asked
  long_frame,            // a correct answer with bytes after its frame
  drop_mid_frame,        // send half an answer and close the connection
};

// Values over time: seconds since the simulator started to the six readings.
using Scenario = std::function<server::telemetry::Readings(double seconds)>;

// "steady" (nominal values), "drift" (slow swings), "sag" (a voltage dip and
// a warming cable every minute); nothing for an unknown name.
std::optional<Scenario> scenario_named(const std::string& name);

class MeterSimulator {
 public:
  // Listens on 127.0.0.1:`port` (0: a free port).
  MeterSimulator(server::telemetry::ModbusTcpSource meter, Scenario scenario, int port = 0);
  ~MeterSimulator();
  MeterSimulator(const MeterSimulator&) = delete;
  MeterSimulator& operator=(const MeterSimulator&) = delete;

  int port() const { return port_; }
  void set_scenario(Scenario scenario);
  // `exception_code` is used by Misbehaviour::exception. Returns once the
  // change holds: after refuse, connecting fails; after its end, it succeeds.
  void misbehave(Misbehaviour how, int exception_code = 2);

  // What the simulator has seen: requests by function code, connections accepted.
  std::map<int, int> requests_by_function() const;
  int connections() const;

 private:
  void listen_now();
  void accept_loop();
  void serve(int client);
  std::string answer(const std::string& request, int& drop_after);
  std::vector<std::uint16_t> registers(server::telemetry::RegisterTable table, int address,
                                       int count);

  const server::telemetry::ModbusTcpSource meter_;
  const std::chrono::steady_clock::time_point started_;
  int port_ = 0;
  int wake_pipe_[2] = {-1, -1};
  mutable std::mutex mutex_;
  std::condition_variable listening_changed_;  // the acceptor applied a refusal or its end
  Scenario scenario_;
  Misbehaviour behaviour_ = Misbehaviour::none;
  int exception_code_ = 2;
  int listener_ = -1;
  std::set<int> clients_;
  std::map<int, int> requests_;
  int connections_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace quorvex::meter_simulator
