// A real PostgreSQL 15 for the tests: a fresh cluster (initdb) in a temporary
// folder, on a free loopback port, run as an unprivileged user when the tests
// run as root (PostgreSQL refuses root), stopped and removed at the end.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace quorvex::testing {

class TestPostgres {
 public:
  TestPostgres();  // throws when PostgreSQL cannot be started
  TestPostgres(const TestPostgres&) = delete;
  TestPostgres& operator=(const TestPostgres&) = delete;
  ~TestPostgres();

  // One cluster for the whole test program, started on first use.
  static TestPostgres& shared();

  int port() const { return port_; }
  // Stops the server and starts it again on the same port and data (every
  // open connection breaks, as in a real database restart).
  void restart();
  // The two halves of restart(), for a database that stays away a while.
  void stop();
  void start();
  // A new, empty database; its connection URL.
  std::string create_database();
  std::string url(const std::string& database) const;

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  int databases_ = 0;
};

// QUORVEX_TEST_BACKEND=postgresql: every ServerProcess gets a fresh PostgreSQL
// database instead of its SQLite file.
bool postgres_backend_requested();

// Each value of the first column of `sql`'s rows on the database at `url`.
std::vector<std::string> query_postgres(const std::string& url, const std::string& sql);

}  // namespace quorvex::testing

// The server suite names them from its own namespace.
namespace quorvex::server::testing {
using quorvex::testing::postgres_backend_requested;
using quorvex::testing::query_postgres;
using quorvex::testing::TestPostgres;
}  // namespace quorvex::server::testing
