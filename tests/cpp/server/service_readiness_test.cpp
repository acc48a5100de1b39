// Under a service manager (NOTIFY_SOCKET set) the server says "READY=1" once
// it serves and its database answers, and "STOPPING=1" when told to stop.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <map>

#include "support/api_client.hpp"
#include "support/server_process.hpp"

namespace quorvex::server::testing {
namespace {

using namespace std::chrono_literals;

// The service manager's end: a datagram socket bound to a path or, for a
// name starting with "@", in the abstract namespace.
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& name) : name_(name) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    if (name.front() == '@') address.sun_path[0] = '\0';
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0) {
      throw std::runtime_error("cannot bind the notify socket " + name);
    }
  }
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;
  ~NotifySocket() { close(fd_); }

  // The next message, or "" when none comes within `limit`.
  std::string next(std::chrono::milliseconds limit) const {
    pollfd ready{.fd = fd_, .events = POLLIN, .revents = 0};
    if (poll(&ready, 1, static_cast<int>(limit.count())) != 1) return "";
    char buffer[256];
    const ssize_t size = recv(fd_, buffer, sizeof buffer, 0);
    return size > 0 ? std::string(buffer, static_cast<std::size_t>(size)) : "";
  }

 private:
  std::string name_;
  int fd_ = -1;
};

TEST(ServiceReadiness, TellsTheManagerWhenReadyAndWhenStopping) {
  TempDir scratch;
  const std::string abstract_name = "@quorvex-test-notify-" + std::to_string(getpid());
  for (const std::string& name : {(scratch.path() / "notify").string(), abstract_name}) {
    NotifySocket manager(name);
    ServerProcess server({{"NOTIFY_SOCKET", name}});
    EXPECT_EQ(manager.next(30s), "READY=1") << name;
    // Ready means serving: the readiness probe answers at once.
    EXPECT_EQ(ApiClient(server.port()).get("/readyz").status, 200);
    EXPECT_TRUE(server.terminate_within(30s));
    EXPECT_EQ(manager.next(5s), "STOPPING=1") << name;
  }
}

TEST(ServiceReadiness, ABadSocketNameDoesNotStopTheServer) {
  // The map named: with two literals alone GCC finds the braces ambiguous.
  const std::map<std::string, std::string> environment{{"NOTIFY_SOCKET", "relative/notify"}};
  ServerProcess server(environment);
  EXPECT_EQ(ApiClient(server.port()).get("/healthz").status, 200);
}

}  // namespace
}  // namespace quorvex::server::testing
