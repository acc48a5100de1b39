// Loopback ports for the tests: a listening socket of their own, a port that
// was free a moment ago, and the port a program names in its start line.
#pragma once

#include <string>

namespace quorvex::testing {

// A socket listening on 127.0.0.1 at a port the kernel picked; closed with the
// object. Connections queue in the kernel until someone accepts them.
class LoopbackListener {
 public:
  explicit LoopbackListener(int backlog = 16);  // throws when it cannot listen
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener();

  int fd() const { return fd_; }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback port nothing listened on a moment ago (another process may take
// it in between: programs that can bind port 0 themselves should).
int free_loopback_port();

// The port of the first "http://127.0.0.1:N" (or https) in `line` that follows
// `before`; 0 when there is none.
int loopback_port_in(const std::string& line, const std::string& before = "");

}  // namespace quorvex::testing
