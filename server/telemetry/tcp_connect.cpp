/*
 * Resolves a host, tries its addresses one after the other and returns the first socket that
 * connects. Each attempt starts a non-blocking connect, waits for it with poll() if needed and
 * then asks the socket how it ended. A failed attempt closes its own socket, so the caller gets a
 * descriptor to own only on success.
 */
#include "telemetry/tcp_connect.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

namespace quorvex::server::telemetry {
namespace {

// The connection's error once poll() says the attempt has ended.
int pending_error(int socket) {
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

int attempt(const addrinfo& address, int timeout_ms, int& socket_out) {
  const int socket = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                              address.ai_protocol);
  if (socket < 0) return errno;
  int error = 0;
  if (::connect(socket, address.ai_addr, address.ai_addrlen) != 0) {
    error = errno;
    // EINPROGRESS only means that the connect is still running; a connect that finishes at once
    // skips the wait.
    if (error == EINPROGRESS) {
      pollfd waiting{socket, POLLOUT, 0};
      int ready = 0;
      do {
        ready = ::poll(&waiting, 1, timeout_ms);
      } while (ready < 0 && errno == EINTR);
      // poll() reports a refused connection as ready too, so SO_ERROR decides; 0 there means
      // connected.
      error = ready == 0 ? ETIMEDOUT : ready < 0 ? errno : pending_error(socket);
    }
  }
  if (error != 0) {
    ::close(socket);
    return error;
  }
  const int on = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  socket_out = socket;
  return 0;
}

}  // namespace

// The name lookup is not covered by the limit. With three addresses and 2000 ms, the attempts
// alone can take 6 s.
ConnectResult connect_tcp(const std::string& host, const std::string& port, int timeout_ms) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int lookup = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (lookup != 0)
    return {-1, EHOSTUNREACH, std::string("cannot resolve: ") + gai_strerror(lookup)};
  const std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, freeaddrinfo);
  // Ends up as the error of the last address tried.
  int error = EHOSTUNREACH;
  for (const addrinfo* address = found; address; address = address->ai_next) {
    int socket = -1;
    error = attempt(*address, timeout_ms, socket);
    if (error == 0) return {socket, 0, {}};
  }
  return {-1, error, std::system_category().message(error)};
}

}  // namespace quorvex::server::telemetry
