/*
 * Builds a throwaway PostgreSQL cluster in a temporary folder and runs its server as a child
 * process. Construction goes through initdb, then picks a port, then starts the server and polls
 * until it accepts connections; stop and start can later be repeated on the same folder and port.
 * Each request for a database creates a new one in that cluster and returns its URL. Queries go
 * through a helper that opens a connection of its own per call, so it holds nothing open across a
 * restart.
 */
#include "support/test_postgres.hpp"

#include "support/loopback.hpp"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

namespace quorvex::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kBin = "/usr/lib/postgresql/15/bin";

// Who runs PostgreSQL: ourselves, or "nobody" when we are root.
const passwd* unprivileged_user() {
  if (geteuid() != 0) return nullptr;
  const passwd* nobody = getpwnam("nobody");
  if (!nobody) throw std::runtime_error("no user \"nobody\" to run PostgreSQL as");
  return nobody;
}

// The log is opened before root is given up, and in append mode so that initdb and each server
// start add to one file.
pid_t spawn_as(const passwd* user, const std::vector<std::string>& arguments, const fs::path& log) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (user) {
      if (out >= 0) fchown(out, user->pw_uid, user->pw_gid);
      // Groups and gid go first: after setuid the process no longer has the right to change them.
      if (setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0) {
        _exit(126);
      }
    }
    // Stopped with the test program even when that one dies (set after setuid, which clears it).
    prctl(PR_SET_PDEATHSIG, SIGINT);
    if (out >= 0) {
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
    }
    setsid();  // its own group: a test's terminal signals do not reach it
    std::vector<char*> argv;
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct PgConnCloser {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};

}  // namespace

TestPostgres::TestPostgres() {
  const passwd* user = unprivileged_user();
  const fs::path cluster = dir_.path() / "cluster";
  const fs::path log = dir_.path() / "postgres.log";
  // The folder belongs to root at this point, so without the handover initdb could not create the
  // cluster in it as "nobody".
  if (user && chown(dir_.path().c_str(), user->pw_uid, user->pw_gid) != 0) {
    throw std::runtime_error("cannot hand the PostgreSQL folder to \"nobody\"");
  }
  if (wait_for(spawn_as(user,
                        {(kBin / "initdb").string(), "--no-sync", "--auth=trust", "-U", "quorvex",
                         "-E", "UTF8", "--locale=C", "-D", cluster.string()},
                        log)) != 0) {
    throw std::runtime_error("initdb failed; see " + log.string());
  }
  // Picked once, so URLs handed out earlier stay valid across restart().
  port_ = free_loopback_port();  // PostgreSQL cannot bind port 0 and tell us
  start();
}

void TestPostgres::start() {
  const passwd* user = unprivileged_user();
  const fs::path cluster = dir_.path() / "cluster";
  const fs::path log = dir_.path() / "postgres.log";
  // With fsync and its relatives off, rows survive a server restart but perhaps not a machine
  // crash, which is enough for a cluster that is thrown away. -k puts the Unix socket in the
  // temporary folder, where this user can write.
  pid_ = spawn_as(
      user,
      {(kBin / "postgres").string(), "-D", cluster.string(), "-p", std::to_string(port_), "-k",
       dir_.path().string(), "-c", "listen_addresses=127.0.0.1", "-c", "fsync=off", "-c",
       "synchronous_commit=off", "-c", "full_page_writes=off", "-c", "max_connections=300"},
      log);
  const std::string ready = url("postgres");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Gives up early when the server process has already exited, for example because its port was
  // taken meanwhile, instead of polling for the full 30 seconds.
  while (PQping(ready.c_str()) != PQPING_OK) {
    if (std::chrono::steady_clock::now() > deadline || waitpid(pid_, nullptr, WNOHANG) == pid_) {
      throw std::runtime_error("PostgreSQL did not start; see " + log.string());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

TestPostgres::~TestPostgres() { stop(); }

void TestPostgres::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGINT);  // "fast" shutdown: ends sessions, no waiting for clients
  wait_for(pid_);
  pid_ = -1;
}

void TestPostgres::restart() {
  stop();
  start();
}

// A function-local static is built once even with concurrent callers and destroyed at normal
// program exit, which stops the server.
TestPostgres& TestPostgres::shared() {
  static TestPostgres postgres;
  return postgres;
}

std::string TestPostgres::url(const std::string& database) const {
  return "postgresql://quorvex@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

std::string TestPostgres::create_database() {
  // The name is our own counter, never outside input: safe to write into the DDL.
  const std::string name = "test_" + std::to_string(getpid()) + "_" + std::to_string(++databases_);
  // Process 4242 asking first gets test_4242_1. CREATE DATABASE needs a connection to an existing
  // database, while hex() belongs to the new one and must be created there.
  query_postgres(url("postgres"), "CREATE DATABASE " + name);
  // The tests read rows with SQLite's hex(); the same spelling works here.
  query_postgres(url(name),
                 "CREATE FUNCTION hex(bytea) RETURNS text LANGUAGE sql IMMUTABLE AS "
                 "$$ SELECT upper(encode($1, 'hex')) $$");
  return url(name);
}

bool postgres_backend_requested() {
  const char* backend = std::getenv("QUORVEX_TEST_BACKEND");
  return backend && std::string(backend) == "postgresql";
}

std::vector<std::string> query_postgres(const std::string& url, const std::string& sql) {
  std::unique_ptr<PGconn, PgConnCloser> connection(PQconnectdb(url.c_str()));
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    throw std::runtime_error("cannot connect to " + url + ": " + PQerrorMessage(connection.get()));
  }
  std::unique_ptr<PGresult, void (*)(PGresult*)> result(PQexec(connection.get(), sql.c_str()),
                                                        PQclear);
  const auto status = PQresultStatus(result.get());
  // A statement that yields no rows, such as CREATE, reports PGRES_COMMAND_OK and gives an empty
  // list.
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
    throw std::runtime_error("query failed: " + std::string(PQresultErrorMessage(result.get())));
  }
  std::vector<std::string> values;
  for (int row = 0; row < PQntuples(result.get()); ++row) {
    // An SQL null becomes the text NULL, which looks the same as a stored string "NULL".
    values.emplace_back(PQgetisnull(result.get(), row, 0) ? "NULL"
                                                          : PQgetvalue(result.get(), row, 0));
  }
  return values;
}

}  // namespace quorvex::testing
