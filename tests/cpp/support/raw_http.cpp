#include "support/raw_http.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace quorvex::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// The lookup is exact and the stored names are in lower case, so "Content-Length" finds nothing
// and gives an empty string.
std::string RawAnswer::header(const std::string& lower_name) const {
  const auto it = headers.find(lower_name);
  return it == headers.end() ? std::string() : it->second;
}

RawConnection::RawConnection(int port, const std::string& source_address) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  int yes = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  if (!source_address.empty()) {
    sockaddr_in source{};
    // sin_port stays 0: only the address is fixed, and the kernel picks the port.
    source.sin_family = AF_INET;
    inet_pton(AF_INET, source_address.c_str(), &source.sin_addr);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) close(fd_);
}

bool RawConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and by default end
    // the whole test program. The kernel may take only part of the bytes, hence the loop.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void RawConnection::shut_write() { shutdown(fd_, SHUT_WR); }

bool RawConnection::fill(Clock::time_point deadline) {
  if (ended_ || fd_ < 0) return false;
  // Worked out anew from the fixed deadline on each call, so a server that drips single bytes
  // cannot stretch the total wait.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return false;
  pollfd ready{fd_, POLLIN, 0};
  if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
  char chunk[64 * 1024];
  const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
  // 0 is the end of the stream and a negative value an error such as a reset. Both set ended_,
  // while a timeout above leaves it false; closed_by_server depends on that difference.
  if (got <= 0) {
    ended_ = true;
    return false;
  }
  buffer_.append(chunk, static_cast<std::size_t>(got));
  return true;
}

std::optional<std::string> RawConnection::take_line(Clock::time_point deadline) {
  for (;;) {
    const auto end = buffer_.find("\r\n");
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 2);
      return line;
    }
    if (!fill(deadline)) return std::nullopt;
  }
}

bool RawConnection::take_bytes(std::size_t count, std::string& out, Clock::time_point deadline) {
  // When the bytes do not all come, `out` is left untouched and what did arrive stays in buffer_.
  // A chunked body that is cut off therefore holds whole chunks only.
  while (buffer_.size() < count) {
    if (!fill(deadline)) return false;
  }
  out.append(buffer_, 0, count);
  buffer_.erase(0, count);
  return true;
}

std::optional<RawAnswer> RawConnection::read_answer(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  RawAnswer answer;
  for (;;) {  // interim answers (100 Continue) come before the real one
    const auto status_line = take_line(deadline);
    if (!status_line || status_line->size() < 12) return std::nullopt;
    // In "HTTP/1.1 200 OK" the version and the blank take nine characters, so the code is at 9 to
    // 11, and a line under 12 characters cannot hold it.
    answer.status = std::stoi(status_line->substr(9, 3));
    answer.headers.clear();
    for (;;) {
      const auto line = take_line(deadline);
      if (!line) return std::nullopt;
      if (line->empty()) break;
      const auto colon = line->find(':');
      if (colon == std::string::npos) continue;
      std::string& value = answer.headers[lower(line->substr(0, colon))];
      // A repeated header is joined into one value: "a" and then "b" give "a, b".
      value += (value.empty() ? "" : ", ") + trim(line->substr(colon + 1));
    }
    if (answer.status >= 200) break;
  }
  if (lower(answer.header("transfer-encoding")) == "chunked") {
    answer.chunked = true;
    answer.complete = false;
    for (;;) {
      const auto size_line = take_line(deadline);
      if (!size_line) return answer;  // cut off: what came so far
      // The size is hexadecimal, and stoul stops at the first other character: "1a;x=y" gives 26.
      const std::size_t size = std::stoul(*size_line, nullptr, 16);
      if (size == 0) {
        take_line(deadline);
        answer.complete = true;
        return answer;
      }
      if (!take_bytes(size, answer.body, deadline)) return answer;
      // The line end after a chunk's data is not part of its size; left in place, it would be read
      // as the next size line.
      take_line(deadline);
    }
  }
  const std::string length = answer.header("content-length");
  if (!length.empty()) {
    if (!take_bytes(std::stoul(length), answer.body, deadline)) return std::nullopt;
  }
  // An answer with neither chunks nor a length comes back with an empty body; bytes that follow
  // its headers can still be had from rest_until_closed.
  return answer;
}

bool RawConnection::closed_by_server(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  buffer_.clear();
  while (!ended_) {
    // fill also returns false when it has just seen the end, so only a false without ended_ means
    // that time ran out.
    if (!fill(deadline) && !ended_) return false;
    buffer_.clear();
  }
  return true;
}

std::string RawConnection::rest_until_closed(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (fill(deadline)) {
  }
  std::string rest;
  rest.swap(buffer_);
  return rest;
}

std::optional<RawAnswer> raw_exchange(int port, std::string_view request,
                                      std::chrono::milliseconds timeout) {
  RawConnection connection(port);
  if (!connection.send(request)) return std::nullopt;
  return connection.read_answer(timeout);
}

}  // namespace quorvex::testing
