// Streamed answers whose pieces go to the page's socket from the producer's
// thread while the connection waits (ResponseStream::park, DirectChunks):
// the same chunked bytes as the connection writes itself, the rest of a piece
// the socket did not take sent by the connection before anything newer, and
// the same bound on what may wait for a page that does not read.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/direct_chunks.hpp"
#include "http/http_server.hpp"
#include "http/response_stream.hpp"

namespace quorvex::server::testing {
namespace {

// Both ends of a local stream socket; the test reads what DirectChunks wrote.
struct SocketPair {
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }
  ~SocketPair() {
    close(ends[0]);
    close(ends[1]);
  }
  std::string read_available() const {
    std::string bytes;
    char buffer[65536];
    for (;;) {
      const ssize_t n = recv(ends[1], buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) return bytes;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
  }
  int ends[2] = {-1, -1};
};

TEST(DirectChunks, FramesEachPieceAsTheConnectionDoes) {
  SocketPair pair;
  DirectChunks direct(pair.ends[0]);
  EXPECT_EQ(direct.send("data: hello\n\n"), 0u);
  EXPECT_EQ(direct.send(""), 0u) << "an empty piece is no closing chunk";
  EXPECT_EQ(direct.send(std::string(300, 'x')), 0u);
  EXPECT_EQ(pair.read_available(),
            "d\r\ndata: hello\n\n\r\n12c\r\n" + std::string(300, 'x') + "\r\n");
  EXPECT_EQ(direct.piece_bytes(), 13u + 300u);
}

TEST(DirectChunks, KeepsWhatTheSocketDidNotTake) {
  SocketPair pair;
  const int small = 4096;
  ASSERT_EQ(setsockopt(pair.ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  DirectChunks direct(pair.ends[0]);
  const std::string piece(1 << 20, 'p');
  const std::size_t left = direct.send(piece);
  ASSERT_GT(left, 0u) << "the fixture must overfill the socket";
  const std::string taken = pair.read_available();
  const std::string unsent = direct.take_unsent();
  EXPECT_EQ(unsent.size(), left);
  EXPECT_TRUE(taken + unsent == "100000\r\n" + piece + "\r\n");
  EXPECT_TRUE(direct.take_unsent().empty());

  // A socket that is gone takes nothing: all of it is left to the connection.
  SocketPair closed;
  close(closed.ends[1]);
  closed.ends[1] = -1;
  DirectChunks to_nobody(closed.ends[0]);
  EXPECT_EQ(to_nobody.send("abc"), 8u);
  EXPECT_EQ(to_nobody.take_unsent(), "3\r\nabc\r\n");
}

TEST(ResponseStream, ParkedPiecesGoStraightToTheSenderWithoutAWake) {
  ResponseStream stream;
  int wakes = 0;
  stream.set_waker([&] { ++wakes; });
  std::vector<std::string> sent;
  std::size_t leave = 0;  // what the sender leaves of the next piece
  const auto sender = [&](std::string_view piece) {
    sent.emplace_back(piece);
    return std::exchange(leave, 0);
  };

  ASSERT_TRUE(stream.park(sender));
  EXPECT_TRUE(stream.write("one"));
  EXPECT_EQ(wakes, 0);
  // The socket took only part: the connection is woken and takes over.
  leave = 2;
  EXPECT_TRUE(stream.write("two"));
  EXPECT_EQ(wakes, 1);
  EXPECT_TRUE(stream.write("three"));  // waits for the connection
  EXPECT_EQ(sent, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(wakes, 2);
  EXPECT_FALSE(stream.park(sender)) << "a piece waits to be taken";
  std::string out;
  EXPECT_EQ(stream.take(out), ResponseStream::End::open);
  EXPECT_EQ(out, "three");

  // Unparked, pieces wait again.
  ASSERT_TRUE(stream.park(sender));
  stream.unpark();
  EXPECT_TRUE(stream.write("four"));
  EXPECT_EQ(sent.size(), 2u);
  out.clear();
  stream.take(out);
  EXPECT_EQ(out, "four");

  // The bound on what may wait holds for a parked connection too.
  ASSERT_TRUE(stream.park(sender));
  EXPECT_FALSE(stream.write(std::string(kMaxBufferedStreamBytes + 1, 'x')));
  EXPECT_TRUE(stream.cancelled());
  EXPECT_EQ(sent.size(), 2u);
}

TEST(ResponseStream, AFinishedStreamDoesNotPark) {
  ResponseStream stream;
  stream.finish(true);
  EXPECT_FALSE(stream.park([](std::string_view) { return std::size_t{0}; }));
}

// A route whose producer writes each piece once the test has read the one
// before, so that the connection waits (parked) when the next comes.
class PacedStream {
 public:
  static constexpr int kPieces = 200;

  PacedStream() : http_(TransportOptions{}) {
    Router router;
    Route route;
    route.method = "GET";
    route.path = "/paced";
    route.handle = [this](Request&, const Reply& reply) {
      Response response;
      response.headers.set("Content-Type", "text/event-stream");
      response.stream = std::make_shared<ResponseStream>();
      producer_ = std::thread([this, stream = response.stream] {
        for (int i = 0; i < kPieces; ++i) {
          std::unique_lock lock(mutex_);
          read_.wait(lock, [&] { return seen_ >= i; });
          lock.unlock();
          if (!stream->write(piece(i))) break;
        }
        stream->finish(true);
      });
      reply(std::move(response));
    };
    router.add(std::move(route));
    port_ = http_.listen("127.0.0.1", 0);
    http_.set_routes(0, std::move(router));
    http_.add_completion_hook([this](const RequestRecord& record) {
      std::lock_guard lock(mutex_);
      bytes_sent_ = record.bytes_sent;
      answered_.notify_all();
    });
    server_ = std::thread([this] { http_.run(); });
  }
  ~PacedStream() {
    if (producer_.joinable()) producer_.join();
    http_.stop();
    server_.join();
  }

  // Every tenth piece is large.
  static std::string piece(int i) {
    const std::string text = "data: piece " + std::to_string(i) + ";\n\n";
    return i % 10 == 9 ? text + std::string(300'000, static_cast<char>('a' + i % 26)) + "\n\n"
                       : text;
  }
  int port() const { return port_; }
  void has_read(int count) {
    std::lock_guard lock(mutex_);
    seen_ = count;
    read_.notify_all();
  }
  std::size_t bytes_sent() {
    std::unique_lock lock(mutex_);
    answered_.wait_for(lock, std::chrono::seconds(10), [&] { return bytes_sent_ > 0; });
    return bytes_sent_;
  }

 private:
  HttpServer http_;
  int port_ = 0;
  std::thread server_;
  std::thread producer_;
  std::mutex mutex_;
  std::condition_variable read_;
  std::condition_variable answered_;
  int seen_ = 0;
  std::size_t bytes_sent_ = 0;
};

// The chunked body of `raw` (after the head), and whether it ended with the
// closing chunk.
std::pair<std::string, bool> dechunk(std::string_view raw) {
  std::string body;
  std::size_t at = raw.find("\r\n\r\n") + 4;
  for (;;) {
    const std::size_t line_end = raw.find("\r\n", at);
    if (line_end == std::string_view::npos) return {body, false};
    const std::size_t size = std::stoul(std::string(raw.substr(at, line_end - at)), nullptr, 16);
    if (size == 0) return {body, raw.substr(line_end) == "\r\n\r\n"};
    body.append(raw.substr(line_end + 2, size));
    at = line_end + 2 + size + 2;
  }
}

// A page's connection read with blocking reads, as bytes arrive.
class PageSocket {
 public:
  explicit PageSocket(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const timeval wait{10, 0};  // a stuck stream fails the test instead of hanging it
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  ~PageSocket() { close(fd_); }
  bool connected() const { return connected_; }
  bool send_all(std::string_view bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // Appends what arrives next to `raw`; false at the end of the stream or a time-out.
  bool read_more(std::string& raw) {
    char buffer[65536];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    raw.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

 private:
  int fd_;
  bool connected_ = false;
};

TEST(StreamedAnswers, PiecesSentWhileTheConnectionWaitsArriveWholeAndInOrder) {
  PacedStream server;
  PageSocket page(server.port());
  ASSERT_TRUE(page.connected());
  ASSERT_TRUE(page.send_all("GET /paced HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  // Reads on, telling the producer each piece has arrived.
  std::string raw;
  std::string expected;
  for (int i = 0; i < PacedStream::kPieces; ++i) {
    expected += PacedStream::piece(i);
    const std::string marker = "piece " + std::to_string(i) + ";";
    while (raw.find(marker) == std::string::npos) ASSERT_TRUE(page.read_more(raw)) << "piece " << i;
    server.has_read(i + 1);
  }
  while (page.read_more(raw)) {
  }  // the closing chunk, then the server closes
  ASSERT_TRUE(raw.starts_with("HTTP/1.1 200")) << raw.substr(0, 200);
  const auto [body, complete] = dechunk(raw);
  EXPECT_TRUE(complete) << "the answer ends with its closing chunk";
  EXPECT_EQ(body.size(), expected.size());
  EXPECT_TRUE(body == expected) << "every piece once, in order";
  EXPECT_EQ(server.bytes_sent(), expected.size());
}

}  // namespace
}  // namespace quorvex::server::testing
