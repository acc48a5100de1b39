// A streamed answer's pieces written to the page's socket from the
// producer's thread while the connection waits with nothing left to send
// (ResponseStream::park): the chunked framing the connection would write,
// sent without blocking. Plain connections only; TLS needs the connection's
// own stream.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvex::server {

class DirectChunks {
 public:
  explicit DirectChunks(int socket) : socket_(socket) {}

  // Frames `piece` as one chunk and writes what the socket takes now.
  // Returns how many framed bytes it did not take; they wait in take_unsent().
  std::size_t send(std::string_view piece);

  // The framed bytes the socket did not take, for the connection to write
  // as they are, before anything else; empties it.
  std::string take_unsent();
  // The pieces' bytes handed over, as the access log counts them.
  std::size_t piece_bytes() const { return piece_bytes_; }

 private:
  int socket_;
  std::string unsent_;
  std::size_t piece_bytes_ = 0;
};

}  // namespace quorvex::server
