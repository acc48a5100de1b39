#include "http/direct_chunks.hpp"

#include <sys/socket.h>
#include <sys/uio.h>

#include <array>
#include <cstdio>

namespace quorvex::server {

std::size_t DirectChunks::send(std::string_view piece) {
  if (piece.empty()) return 0;  // an empty chunk would end the answer
  piece_bytes_ += piece.size();
  // "<size in hex>\r\n<piece>\r\n", as the connection frames a chunk.
  std::array<char, 24> head{};
  const int head_size = std::snprintf(head.data(), head.size(), "%zx\r\n", piece.size());
  static constexpr char kEnd[] = "\r\n";
  std::array<iovec, 3> parts{{
      {head.data(), static_cast<std::size_t>(head_size)},
      {const_cast<char*>(piece.data()), piece.size()},
      {const_cast<char*>(kEnd), 2},
  }};
  msghdr message{};
  message.msg_iov = parts.data();
  message.msg_iovlen = parts.size();
  // A full socket or an error leaves it all to the connection, which then
  // waits for room or meets the error itself.
  const ssize_t written = ::sendmsg(socket_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
  std::size_t skip = written > 0 ? static_cast<std::size_t>(written) : 0;
  const std::size_t before = unsent_.size();
  for (const iovec& part : parts) {
    const std::string_view bytes(static_cast<const char*>(part.iov_base), part.iov_len);
    if (skip >= bytes.size()) {
      skip -= bytes.size();
      continue;
    }
    unsent_.append(bytes.substr(skip));
    skip = 0;
  }
  return unsent_.size() - before;
}

std::string DirectChunks::take_unsent() {
  std::string unsent;
  unsent.swap(unsent_);
  return unsent;
}

}  // namespace quorvex::server
