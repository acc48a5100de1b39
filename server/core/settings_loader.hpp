// Builds the Settings from the configuration file and the QUORVEX_* environment
// variables (the environment wins); the command line applies its own options on top.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/settings.hpp"

namespace quorvex::server {

// A configuration that cannot be used. The message is one line for stderr.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Looks an environment variable up; nothing when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

EnvironmentLookup process_environment();

// Reads `config_file` (when given) and then the environment into `settings`.
void load_config_file(Settings& settings, const std::filesystem::path& config_file);
void apply_environment(Settings& settings, const EnvironmentLookup& env);

// "127.0.0.1:8080" or "[::1]:8080" into host and port; ConfigError otherwise.
void apply_listen_address(Settings& settings, std::string_view host_and_port);

// "HOST:PORT" (or "[v6]:PORT") split into its parts. Throws ConfigError,
// naming `what` ("listen address", "metrics_listen").
struct HostPort {
  std::string host;
  int port = 0;
};
HostPort parse_host_port(std::string_view host_and_port, const std::string& what);

// $XDG_DATA_HOME/quorvex-server, else ~/.local/share/quorvex-server.
std::filesystem::path default_data_dir(const EnvironmentLookup& env);

// Fills the remaining defaults and refuses contradictory settings.
void finish_settings(Settings& settings, const EnvironmentLookup& env);

}  // namespace quorvex::server
