// Talking to the server over a plain socket, byte for byte, where an HTTP
// client library would fix up, refuse or hide what is being tested (doubled
// headers, bodies on GET, pipelining, half-closed connections, slow clients).
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex::testing {

using namespace std::chrono_literals;

struct RawAnswer {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;                            // de-chunked
  bool chunked = false;
  bool complete = true;  // a chunked body ended with its closing chunk
  std::string header(const std::string& lower_name) const;
};

class RawConnection {
 public:
  // Connects to 127.0.0.1:`port`, from `source_address` (e.g. "127.0.0.2") when given.
  explicit RawConnection(int port, const std::string& source_address = "");
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  // False when the bytes could not all be written (the server closed).
  bool send(std::string_view bytes);
  void shut_write();  // half-close: the server sees the end of the request stream
  // The next answer, or nothing when the connection ended or `timeout` passed first.
  std::optional<RawAnswer> read_answer(std::chrono::milliseconds timeout = 5s);
  // True when the server ends the connection (end of stream or reset) within `timeout`.
  bool closed_by_server(std::chrono::milliseconds timeout = 5s);
  // Every byte still to come (framing included) until the server closes or `timeout` passes.
  std::string rest_until_closed(std::chrono::milliseconds timeout = 5s);

 private:
  bool fill(std::chrono::steady_clock::time_point deadline);  // reads more into buffer_
  std::optional<std::string> take_line(std::chrono::steady_clock::time_point deadline);
  bool take_bytes(std::size_t count, std::string& out,
                  std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  std::string buffer_;
  bool ended_ = false;
};

// One request sent and its answer read on a fresh connection.
std::optional<RawAnswer> raw_exchange(int port, std::string_view request,
                                      std::chrono::milliseconds timeout = 5s);

}  // namespace quorvex::testing

// The server suite names them from its own namespace, with the same literals.
namespace quorvex::server::testing {
using namespace std::chrono_literals;
using quorvex::testing::raw_exchange;
using quorvex::testing::RawAnswer;
using quorvex::testing::RawConnection;
}  // namespace quorvex::server::testing
