// The bytes of one connection handed out `piece` at a time, then the end of
// the stream: a stand-in for a socket that the HTTP reader reads from.
#pragma once

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <string_view>

namespace quorvex::fuzz {

namespace net = boost::asio;

class ByteStream {
 public:
  ByteStream(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}

  template <typename Buffers>
  std::size_t read_some(const Buffers& buffers, boost::system::error_code& error) {
    if (bytes_.empty()) {
      error = net::error::eof;
      return 0;
    }
    error = {};
    const std::size_t room = std::min(piece_, net::buffer_size(buffers));
    const std::size_t copied =
        net::buffer_copy(buffers, net::buffer(bytes_.data(), std::min(room, bytes_.size())));
    bytes_.remove_prefix(copied);
    return copied;
  }

  template <typename Buffers>
  std::size_t read_some(const Buffers& buffers) {
    boost::system::error_code error;
    const std::size_t copied = read_some(buffers, error);
    if (error) throw boost::system::system_error(error);
    return copied;
  }

 private:
  std::string_view bytes_;
  std::size_t piece_;
};

}  // namespace quorvex::fuzz
