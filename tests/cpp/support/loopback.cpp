#include "support/loopback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>

namespace quorvex::testing {

LoopbackListener::LoopbackListener(int backlog) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zeroed sin_port is what asks the kernel to pick a port.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd_, backlog) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd_ >= 0) close(fd_);
    throw std::runtime_error("cannot listen on a loopback port");
  }
  port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() { close(fd_); }

int free_loopback_port() { return LoopbackListener(1).port(); }

int loopback_port_in(const std::string& line, const std::string& before) {
  std::smatch match;
  // `before` becomes part of the pattern, so it is read as a regular expression, not as plain
  // text.
  if (!std::regex_search(line, match, std::regex(before + R"(https?://127\.0\.0\.1:(\d+))"))) {
    return 0;
  }
  return std::stoi(match[1]);
}

}  // namespace quorvex::testing
