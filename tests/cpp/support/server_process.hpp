// Starts the real quorvex-server program on a free loopback port with a fresh
// data directory, waits for its start line, and stops it again by its pid.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace quorvex::testing {

struct ProgramResult {
  int exit_status = -1;
  std::string out;
  std::string err;
};

// Runs quorvex-server with `arguments` to its end; `environment` adds variables.
ProgramResult run_program(const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& environment = {});

// How a server is started, for the callers that need more than the usual
// fixture (another program, the embedded pages, no test database).
struct ServerLaunch {
  ServerLaunch();  // the build's quorvex-server over the fixture page set
  std::string program;
  std::map<std::string, std::string> environment;
  // After "serve --listen 127.0.0.1:0 --data <fresh>" (and "--pages <pages>").
  std::vector<std::string> arguments;
  std::filesystem::path pages;  // empty: the page set built into the program
  std::filesystem::path data;   // empty: a fresh folder, removed with the server
  // QUORVEX_TEST_BACKEND=postgresql gives the server a fresh PostgreSQL database.
  bool test_backend = true;
};

class ServerProcess {
 public:
  // Starts "serve --listen 127.0.0.1:0 --data <fresh> --pages <fixture>" plus
  // `extra_arguments`; throws when it does not come up.
  explicit ServerProcess(const std::map<std::string, std::string>& environment = {},
                         const std::vector<std::string>& extra_arguments = {});
  explicit ServerProcess(ServerLaunch launch);
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  ~ServerProcess();

  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::filesystem::path& data_dir() const { return data_dir_; }
  // The SQLite file; with the PostgreSQL backend (QUORVEX_TEST_BACKEND) the
  // database URL in its place — query_column reads either.
  std::filesystem::path database() const {
    return database_url_.empty() ? data_dir_ / "quorvex.db" : std::filesystem::path(database_url_);
  }
  // The PostgreSQL URL the server was given; empty with SQLite.
  const std::string& database_url() const { return database_url_; }
  std::filesystem::path outbox() const { return data_dir_ / "outbox"; }
  std::filesystem::path uploads() const { return data_dir_ / "uploads"; }
  const std::string& start_line() const { return start_line_; }

  // Stops the server (SIGTERM) and starts it again on the same data directory
  // with the same arguments and `environment` (the port may change).
  void restart(const std::map<std::string, std::string>& environment = {});

  // Ends the server at once with SIGKILL, as a crash would.
  void kill_now();

  pid_t pid() const { return pid_; }
  // Waits up to `limit` for the server to end (after a signal the test sent);
  // its exit status, or -1 when it is still running.
  int wait_exit(std::chrono::milliseconds limit);
  // Sends SIGTERM and waits up to `limit` for the exit; true when it exited
  // (with status 0) in time. A process still running after `limit` is killed.
  bool terminate_within(std::chrono::milliseconds limit);
  // The server's resident memory in KiB and its open descriptors, from /proc.
  long resident_kib() const;
  long open_descriptors() const;

  // Runs "quorvex-server admin …" on this server's data directory.
  ProgramResult admin(const std::vector<std::string>& arguments) const;

 private:
  void start(const std::map<std::string, std::string>& environment);
  void stop();

  ServerLaunch launch_;
  std::string database_url_;
  TempDir fresh_data_;
  std::filesystem::path data_dir_;  // fresh_data_, or the folder the launch named
  pid_t pid_ = -1;
  int port_ = 0;
  std::string start_line_;
};

}  // namespace quorvex::testing

// The server suite names them from its own namespace.
namespace quorvex::server::testing {
using quorvex::testing::ProgramResult;
using quorvex::testing::run_program;
using quorvex::testing::ServerLaunch;
using quorvex::testing::ServerProcess;
}  // namespace quorvex::server::testing
