/*
 * Runs the server program as a real child process, either to its end with its output collected or
 * in the background for the lifetime of an object. Both ways share one fork-and-exec helper. A
 * background start gives the child a pipe as stdout and waits for a first line naming the port it
 * bound; without one the child is killed and the start throws. The process id is positive while a
 * child is owned and -1 once it is reaped, so stopping twice does nothing. The data directory and
 * database URL outlive the child, so a restart finds its data.
 */
#include "support/server_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/child_process.hpp"
#include "support/loopback.hpp"
#include "support/test_postgres.hpp"

namespace quorvex::testing {
namespace {

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A fresh temporary folder is the owner's alone; a data directory an admin
// makes is usually readable by others (rwxr-xr-x), and the server must keep
// its own files private in it all the same.
void open_like_a_plain_folder(const std::filesystem::path& folder) {
  using std::filesystem::perms;
  std::filesystem::permissions(folder, perms::owner_all | perms::group_read | perms::group_exec |
                                           perms::others_read | perms::others_exec);
}

// fork + exec of the program; stdout to `out_fd`, stderr to `err_fd`.
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::map<std::string, std::string>& environment, int out_fd, int err_fd) {
  if (program.empty()) throw std::runtime_error("this build has no quorvex-server program");
  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    // Only what the test gives: no SMTP server or provider of the machine running it.
    for (const char* name :
         {"QUORVEX_DEEPSEEK_BASE_URL", "QUORVEX_DEEPSEEK_API_KEY", "QUORVEX_DASHSCOPE_BASE_URL",
          "QUORVEX_DASHSCOPE_API_KEY", "QUORVEX_ASR_BASE_URL", "QUORVEX_ASR_API_KEY",
          "QUORVEX_SMTP_URL", "QUORVEX_SMTP_USER", "QUORVEX_SMTP_PASSWORD", "QUORVEX_MAIL_FROM",
          "QUORVEX_TRIAL_MEMBERSHIP", "QUORVEX_DATABASE_URL", "QUORVEX_MAIL_ATTEMPTS",
          "QUORVEX_MAIL_RETRY_SECONDS"}) {
      // Cleared before the test's own variables are set, so a test can still supply one of these
      // names.
      unsetenv(name);
    }
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (std::string& argument : argv_strings) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv failed. _exit skips the exit handlers and stdio buffers copied from
    // the test program, which would otherwise run or be flushed twice.
    _exit(127);
  }
  return pid;
}

// Runs `program` with `arguments` to its end, catching what it writes.
ProgramResult run_to_end(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment) {
  // Files rather than pipes take the output, so the program can write any amount to both streams
  // without blocking on a reader. They are read after waitpid, when they are whole.
  TempDir scratch;
  const auto out_path = scratch.path() / "out";
  const auto err_path = scratch.path() / "err";
  const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const pid_t pid = spawn(program, arguments, environment, out_fd, err_fd);
  close(out_fd);
  close(err_fd);
  int status = 0;
  waitpid(pid, &status, 0);
  ProgramResult result;
  // A program ended by a signal has no exit status and is reported as -1.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = file_text(out_path);
  result.err = file_text(err_path);
  return result;
}

}  // namespace

#ifndef QUORVEX_SERVER_BINARY
#define QUORVEX_SERVER_BINARY ""  // a build without the server program
#endif

ServerLaunch::ServerLaunch() : program(QUORVEX_SERVER_BINARY), pages(QUORVEX_FIXTURE_PAGES) {}

namespace {

// The server suite's usual server: the fixture pages, `extra_arguments` after them.
ServerLaunch fixture_launch(const std::map<std::string, std::string>& environment,
                            const std::vector<std::string>& extra_arguments) {
  ServerLaunch launch;
  launch.environment = environment;
  launch.arguments = extra_arguments;
  return launch;
}

}  // namespace

ProgramResult run_program(const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& environment) {
  return run_to_end(ServerLaunch().program, arguments, environment);
}

ServerProcess::ServerProcess(const std::map<std::string, std::string>& environment,
                             const std::vector<std::string>& extra_arguments)
    : ServerProcess(fixture_launch(environment, extra_arguments)) {}

// The initialisers run in the order of the members in the class: launch_ and fresh_data_ come
// before data_dir_, which reads both. Declaring data_dir_ earlier would make it read objects not
// yet built.
ServerProcess::ServerProcess(ServerLaunch launch)
    : launch_(std::move(launch)),
      data_dir_(launch_.data.empty() ? fresh_data_.path() : launch_.data) {
  std::filesystem::create_directories(data_dir_);
  if (launch_.data.empty()) open_like_a_plain_folder(data_dir_);
  start(launch_.environment);
}

// The given environment replaces the one from the launch and is not merged with it; program, pages
// and extra arguments stay.
void ServerProcess::restart(const std::map<std::string, std::string>& environment) {
  stop();
  start(environment);
}

void ServerProcess::start(const std::map<std::string, std::string>& given_environment) {
  std::map<std::string, std::string> environment = given_environment;
  // A URL given by the test wins over the backend switch. Otherwise the database is created at the
  // first start only, so a restart sees the same rows.
  if (const auto url = environment.find("QUORVEX_DATABASE_URL"); url != environment.end()) {
    database_url_ = url->second;
  } else if (launch_.test_backend && postgres_backend_requested()) {
    if (database_url_.empty()) database_url_ = TestPostgres::shared().create_database();
    environment["QUORVEX_DATABASE_URL"] = database_url_;
  }
  std::vector<std::string> arguments{"serve", "--listen", "127.0.0.1:0", "--data",
                                     data_dir_.string()};
  if (!launch_.pages.empty())
    arguments.insert(arguments.end(), {"--pages", launch_.pages.string()});
  arguments.insert(arguments.end(), launch_.arguments.begin(), launch_.arguments.end());
  int out_pipe[2];
  if (pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  // stderr goes to a file because nobody reads it while the server runs; a failed start quotes it
  // in its exception. Each start truncates it.
  const auto err_path = data_dir_ / "server-stderr.txt";
  const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_ = spawn(launch_.program, arguments, environment, out_pipe[1], err_fd);
  // The parent must drop its copy of the write end, or read would not report end of file when the
  // server dies early.
  close(out_pipe[1]);
  close(err_fd);

  // The start line names the address once the port is bound.
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (seen.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd poll_fd{out_pipe[0], POLLIN, 0};
    // The 200 ms limit brings the loop back to check the 30 second deadline even when the server
    // stays silent.
    if (poll(&poll_fd, 1, 200) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  close(out_pipe[0]);
  start_line_ = seen.substr(0, seen.find('\n'));
  port_ = loopback_port_in(start_line_);
  // The child is reaped here because a constructor that throws does not get its destructor run.
  // After a failed restart, pid_ = -1 keeps the destructor from signalling an old pid.
  if (port_ == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    throw std::runtime_error("quorvex-server did not start: " + start_line_ + " " +
                             file_text(err_path));
  }
}

// Runs before the members are destroyed, so the server has ended by the time fresh_data_ removes
// its folder.
ServerProcess::~ServerProcess() { stop(); }

void ServerProcess::kill_now() {
  // kill with pid -1 would signal every process the user may signal, so nothing is sent without a
  // child.
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void ServerProcess::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

// Polls every 20 ms. A child ended by a signal is reported as 128 plus its number, so SIGKILL (9)
// gives 137, distinct from the -1 for one still running.
int ServerProcess::wait_exit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

bool ServerProcess::terminate_within(std::chrono::milliseconds limit) {
  kill(pid_, SIGTERM);
  const int exit_status = wait_exit(limit);
  if (exit_status == -1) kill_now();
  // A server that dies of SIGTERM instead of handling it counts as a failure: wait_exit gives 128
  // + 15 = 143, not 0.
  return exit_status == 0;
}

long ServerProcess::resident_kib() const { return testing::resident_kib(pid_); }

long ServerProcess::open_descriptors() const { return testing::open_descriptors(pid_); }

// The command sees the server's data directory and, when there is one, its database URL, but not
// the other variables the server was started with.
ProgramResult ServerProcess::admin(const std::vector<std::string>& arguments) const {
  std::vector<std::string> full{"admin"};
  full.insert(full.end(), arguments.begin(), arguments.end());
  full.insert(full.end(), {"--data", data_dir_.string()});
  std::map<std::string, std::string> environment;
  if (!database_url_.empty()) environment["QUORVEX_DATABASE_URL"] = database_url_;
  return run_to_end(launch_.program, full, environment);
}

}  // namespace quorvex::testing
