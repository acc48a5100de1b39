// Starts the real quorvex-server program on a free loopback port with a fresh
// data directory, waits for its start line, and stops it again.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quorvex::server::testing {

// A fresh folder under the system's temporary directory, removed at the end.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct ProgramResult {
  int exit_status = -1;
  std::string out;
  std::string err;
};

// Runs quorvex-server with `arguments` to its end; `environment` adds variables.
ProgramResult run_program(const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& environment = {});

class ServerProcess {
 public:
  // Starts "serve --listen 127.0.0.1:0 --data <fresh> --pages <fixture>" plus
  // `extra_arguments`; throws when it does not come up.
  explicit ServerProcess(const std::map<std::string, std::string>& environment = {},
                         const std::vector<std::string>& extra_arguments = {});
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  ~ServerProcess();

  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::filesystem::path& data_dir() const { return data_.path(); }
  // The SQLite file; with the PostgreSQL backend (QUORVEX_TEST_BACKEND) the
  // database URL in its place — query_column reads either.
  std::filesystem::path database() const {
    return database_url_.empty() ? data_.path() / "quorvex.db"
                                 : std::filesystem::path(database_url_);
  }
  // The PostgreSQL URL the server was given; empty with SQLite.
  const std::string& database_url() const { return database_url_; }
  std::filesystem::path outbox() const { return data_.path() / "outbox"; }
  std::filesystem::path uploads() const { return data_.path() / "uploads"; }
  const std::string& start_line() const { return start_line_; }

  // Stops the server (SIGTERM) and starts it again on the same data directory
  // with the same arguments and `environment` (the port may change).
  void restart(const std::map<std::string, std::string>& environment = {});

  // Ends the server at once with SIGKILL, as a crash would.
  void kill_now();

  pid_t pid() const { return pid_; }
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

  std::vector<std::string> extra_arguments_;
  std::string database_url_;
  TempDir data_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string start_line_;
};

}  // namespace quorvex::server::testing
