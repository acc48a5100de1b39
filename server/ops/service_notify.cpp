/*
 * Sends one state message as a datagram to the socket named in NOTIFY_SOCKET, and reports failure
 * through the result and an error text.
 */
#include "ops/service_notify.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace quorvex::server {

bool notify_service_manager(std::string_view state, std::string& error) {
  const char* socket_name = std::getenv("NOTIFY_SOCKET");
  // Without a socket name there is nobody to notify, which counts as success.
  if (socket_name == nullptr || *socket_name == '\0') return true;
  const std::string_view name(socket_name);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path, or "@name" for a socket in the abstract namespace.
  if ((name.front() != '/' && name.front() != '@') || name.size() >= sizeof(address.sun_path)) {
    error = "NOTIFY_SOCKET is neither a socket path nor an abstract name";
    return false;
  }
  // The size check leaves at least one byte free, so a path stays null-terminated in the zeroed
  // address.
  std::memcpy(address.sun_path, name.data(), name.size());
  if (name.front() == '@') address.sun_path[0] = '\0';
  // An abstract name is delimited by length, not by a null, so trailing zeros would become part of
  // it.
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());

  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error =
        "cannot open a socket for the service manager: " + std::system_category().message(errno);
    return false;
  }
  const ssize_t sent = sendto(fd, state.data(), state.size(), MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&address), length);
  // Saved first, since close may overwrite errno.
  const int send_error = errno;
  close(fd);
  if (sent != static_cast<ssize_t>(state.size())) {
    error = "the service manager's socket refused the message: " +
            std::system_category().message(send_error);
    return false;
  }
  return true;
}

}  // namespace quorvex::server
