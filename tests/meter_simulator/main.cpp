// quorvex-meter-simulator: a Modbus TCP meter on the loopback interface that
// serves the meter map of one source of the server's configuration file.
//
//   quorvex-meter-simulator --config FILE --source ID [--port N] [--scenario NAME]
//
// It listens on the source's port unless --port is given (0: a free one),
// prints one line with its address, and reads commands from its input, one a
// line: refuse, stall, exception CODE, wrong-transaction-id, short-frame,
// long-frame, drop-mid-frame, behave, scenario NAME, set QUANTITY VALUE (holds one
// quantity at VALUE over the scenario), unset QUANTITY.
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "meter_simulator.hpp"

namespace {

using quorvex::meter_simulator::MeterSimulator;
using quorvex::meter_simulator::Misbehaviour;
using quorvex::meter_simulator::Scenario;
using quorvex::meter_simulator::scenario_named;

int usage() {
  std::cerr << "usage: quorvex-meter-simulator --config FILE --source ID [--port N] "
               "[--scenario steady|drift|sag]\n";
  return 2;
}

// Values held over the scenario by "set", per quantity.
struct Overrides {
  std::mutex mutex;
  quorvex::server::telemetry::Readings values{};
};

Scenario with_overrides(Scenario scenario, Overrides& overrides) {
  return [scenario = std::move(scenario), &overrides](double seconds) {
    auto values = scenario(seconds);
    std::lock_guard lock(overrides.mutex);
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (overrides.values[i]) values[i] = overrides.values[i];
    }
    return values;
  };
}

bool run_command(MeterSimulator& meter, Overrides& overrides, const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  if (command == "refuse")
    meter.misbehave(Misbehaviour::refuse);
  else if (command == "stall")
    meter.misbehave(Misbehaviour::stall);
  else if (command == "wrong-transaction-id")
    meter.misbehave(Misbehaviour::wrong_transaction_id);
  else if (command == "short-frame")
    meter.misbehave(Misbehaviour::short_frame);
  else if (command == "long-frame")
    meter.misbehave(Misbehaviour::long_frame);
  else if (command == "drop-mid-frame")
    meter.misbehave(Misbehaviour::drop_mid_frame);
  else if (command == "behave")
    meter.misbehave(Misbehaviour::none);
  else if (command == "exception") {
    int code = 0;
    if (!(words >> code) || code < 1 || code > 255) return false;
    meter.misbehave(Misbehaviour::exception, code);
  } else if (command == "scenario") {
    std::string name;
    words >> name;
    const auto scenario = scenario_named(name);
    if (!scenario) return false;
    meter.set_scenario(with_overrides(*scenario, overrides));
  } else if (command == "set" || command == "unset") {
    std::string name;
    double value = 0;
    words >> name;
    const auto quantity = quorvex::server::telemetry::quantity_named(name);
    if (!quantity || (command == "set" && !(words >> value))) return false;
    std::lock_guard lock(overrides.mutex);
    auto& held = overrides.values[static_cast<std::size_t>(*quantity)];
    if (command == "set")
      held = value;
    else
      held.reset();
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string config_file, source_id, scenario_name = "drift";
  int port = -1;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--config")
      config_file = argv[i + 1];
    else if (option == "--source")
      source_id = argv[i + 1];
    else if (option == "--scenario")
      scenario_name = argv[i + 1];
    else if (option == "--port")
      port = std::atoi(argv[i + 1]);
    else
      return usage();
  }
  if (argc % 2 == 0 || config_file.empty() || source_id.empty()) return usage();
  try {
    std::ifstream in(config_file);
    const auto root = nlohmann::json::parse(in, nullptr, false);
    if (root.is_discarded() || !root.contains("telemetry")) {
      throw std::runtime_error(config_file + " has no \"telemetry\" section");
    }
    const auto config =
        quorvex::server::telemetry::parse_telemetry_config(root.at("telemetry").dump(), {});
    const auto* source = config.find(source_id);
    if (!source || !source->is_modbus()) {
      throw std::runtime_error("no Modbus TCP source \"" + source_id + "\" in " + config_file);
    }
    const auto scenario = scenario_named(scenario_name);
    if (!scenario) throw std::runtime_error("unknown scenario \"" + scenario_name + "\"");
    const auto& meter = std::get<quorvex::server::telemetry::ModbusTcpSource>(source->link);
    Overrides overrides;
    MeterSimulator simulator(meter, with_overrides(*scenario, overrides),
                             port >= 0 ? port : meter.port);
    std::cout << "meter simulator: " << source_id << " on 127.0.0.1:" << simulator.port()
              << " (scenario " << scenario_name << ")" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
      if (line.empty()) continue;
      std::cout << (run_command(simulator, overrides, line) ? "ok: " : "unknown command: ") << line
                << std::endl;
    }
    // End of input: keep serving until stopped by a signal.
    while (true) pause();
  } catch (const std::exception& error) {
    std::cerr << "quorvex-meter-simulator: " << error.what() << "\n";
    return 1;
  }
}
