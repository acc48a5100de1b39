// The command line: "serve", "admin …" and "--help".
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvex::server {

// A command line that does not parse; the message is one line for stderr.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommonOptions {
  std::optional<std::string> config_file;
  std::optional<std::string> data_dir;
};

struct ServeOptions {
  CommonOptions common;
  bool development = false;
  std::optional<std::string> listen;
  std::optional<std::string> pages_dir;
};

enum class AdminAction {
  grant_member,
  revoke_member,
  list_users,
  backup,
  telemetry_list,
  telemetry_test
};

struct AdminOptions {
  CommonOptions common;
  AdminAction action = AdminAction::list_users;
  std::string email;
  std::string file;    // backup: where the copy goes
  std::string source;  // telemetry test: the source id
  int days = 365;
};

struct CommandLine {
  enum class Kind { help, serve, admin } kind = Kind::help;
  ServeOptions serve;
  AdminOptions admin;
};

CommandLine parse_command_line(const std::vector<std::string>& arguments);

extern const char* const kHelpText;

}  // namespace quorvex::server
