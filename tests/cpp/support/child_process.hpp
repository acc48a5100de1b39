// A program started for a test, stopped (SIGTERM, then waited for) at the end.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace quorvex::testing {

class ChildProcess {
 public:
  // Starts `program` with `args`; `environment` entries are added to ours.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& environment = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line the program writes on stdout (without its line end); empty
  // when the program ends or stays silent for `timeout_ms`.
  std::string read_line(int timeout_ms = 10'000);

  // Waits for the program to end; its exit status, or -1 after `timeout_ms`.
  int wait_exit(int timeout_ms = 10'000);

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  bool exited_ = false;
  std::string buffered_;
};

// What /proc says of a running process: its resident memory in KiB and its
// open descriptors; -1 when it is gone.
long resident_kib(pid_t pid);
long open_descriptors(pid_t pid);

}  // namespace quorvex::testing

// The proxy suite names it from its own namespace.
namespace quorvex::test {
using quorvex::testing::ChildProcess;
}
