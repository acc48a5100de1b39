/*
 * Opens each connection and sends its request with blocking calls on the caller's thread, then
 * hands the socket to two threads that run the shared io_context and keep reading. What those
 * threads learn comes back through each stream's atomic flags, which the counting methods poll.
 * The stream list itself has no lock, so opening and counting belong on one thread.
 */
#include "held_streams.hpp"

#include <boost/asio.hpp>
#include <stdexcept>

namespace quorvex::bench {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// The server admits a few hundred connections per client address.
constexpr int kStreamsPerAddress = 200;

}  // namespace

struct HeldStreams::Stream : std::enable_shared_from_this<Stream> {
  explicit Stream(net::io_context& io) : socket(io) {}
  tcp::socket socket;
  std::array<char, 4096> buffer{};
  std::size_t received = 0;
  std::atomic<bool> delivering{false};
  std::atomic<bool> ended{false};
  // Written before `ended` is set and read only after `ended` is seen true, which is what makes
  // this plain string safe to share between threads.
  std::string reason;  // why it ended (read once it has)

  std::string status_line;  // the answer's first line, once it came

  // Keeps one read outstanding: the handler starts the next one, so `buffer`, `received` and
  // `status_line` need no lock although two threads run handlers. The captured `self` keeps the
  // stream alive until its handler is done.
  void read() {
    auto self = shared_from_this();
    socket.async_read_some(
        net::buffer(buffer), [self](boost::system::error_code error, std::size_t got) {
          if (!error && self->status_line.empty() && got > 0) {
            const std::string_view start(self->buffer.data(), got);
            self->status_line = start.substr(0, start.find("\r\n"));
            // A refusal (429, 503) is not a stream, however long its text.
            if (!self->status_line.starts_with("HTTP/1.1 200")) {
              self->reason = "refused: " + self->status_line;
              self->ended = true;
              return;
            }
          }
          if (error) {
            self->ended = true;
            if (self->received < 300)
              self->reason = "ended before any event: " + error.message();
            else
              self->reason =
                  "ended after " + std::to_string(self->received) + " bytes: " + error.message();
            return;
          }
          // Counts head and events together: a 200-byte head alone stays below the mark, and a
          // 150-byte event after it makes 350 and sets the flag.
          self->received += got;
          // The head is some 200 bytes; an event follows it.
          if (self->received > 300) self->delivering = true;
          self->read();
        });
  }
};

struct HeldStreams::Impl {
  net::io_context io;
  // Keeps `run()` from returning while there is nothing to read, as before the first `open`.
  net::executor_work_guard<net::io_context::executor_type> guard = net::make_work_guard(io);
  std::vector<std::thread> threads;
  int port = 0;
  std::function<std::string(int)> request_for;
  int opened = 0;
};

HeldStreams::HeldStreams(int port, std::function<std::string(int)> request_for)
    : impl_(std::make_unique<Impl>()) {
  impl_->port = port;
  impl_->request_for = std::move(request_for);
  for (int i = 0; i < 2; ++i) impl_->threads.emplace_back([this] { impl_->io.run(); });
}

HeldStreams::~HeldStreams() {
  for (const auto& stream : streams_) {
    net::post(impl_->io, [stream] {
      boost::system::error_code ignored;
      stream->socket.close(ignored);
    });
  }
  // `stop` makes both `run()` calls return even with reads pending, so the joins do not wait for
  // the server to finish its streams.
  impl_->guard.reset();
  impl_->io.stop();
  for (std::thread& thread : impl_->threads) thread.join();
}

void HeldStreams::open(int count) {
  for (int i = 0; i < count; ++i) {
    const int n = impl_->opened++;
    auto stream = std::make_shared<Stream>(impl_->io);
    const std::string source = "127.0.2." + std::to_string(1 + n / kStreamsPerAddress);
    stream->socket.open(tcp::v4());
    stream->socket.set_option(tcp::no_delay(true));
    // Binding before connecting fixes the source address; port 0 lets the system pick the port.
    stream->socket.bind(tcp::endpoint(net::ip::make_address(source), 0));
    boost::system::error_code error;
    stream->socket.connect(
        tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(impl_->port)),
        error);
    if (!error) net::write(stream->socket, net::buffer(impl_->request_for(n)), error);
    if (error) {
      stream->reason = "connect or send failed: " + error.message();
      stream->ended = true;
    } else {
      net::post(impl_->io, [stream] { stream->read(); });
    }
    // Failed streams are kept too, so they count in `open_count`, `ended` and `end_reasons`.
    streams_.push_back(std::move(stream));
  }
}

int HeldStreams::delivering() const {
  int count = 0;
  // `delivering` is not cleared when a stream ends, hence the second test.
  for (const auto& stream : streams_) count += stream->delivering && !stream->ended ? 1 : 0;
  return count;
}

std::map<std::string, int> HeldStreams::end_reasons() const {
  std::map<std::string, int> reasons;
  for (const auto& stream : streams_) {
    if (stream->ended) ++reasons[stream->reason];
  }
  return reasons;
}

int HeldStreams::ended() const {
  int count = 0;
  for (const auto& stream : streams_) count += stream->ended ? 1 : 0;
  return count;
}

}  // namespace quorvex::bench
