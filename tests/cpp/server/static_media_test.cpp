// The website's media from an embedded page set: files stored as they are are
// answered a range at a time from the set's own bytes; a Brotli value that
// does not decode is never answered as the file.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "compress.hpp"
#include "embedded_assets.hpp"
#include "http/http_server.hpp"
#include "http/response_stream.hpp"
#include "http/router.hpp"
#include "key_table.hpp"
#include "site/static_pages.hpp"
#include "support/raw_http.hpp"

namespace quorvex::server {
namespace {

// Distinct bytes after a real MP4 start, so a wrong part shows.
const std::string kClip = [] {
  // The length is given because the bytes start with NUL, where a plain C string would end. The
  // literal is split because "f" is a hex digit and would otherwise be read as part of \x18.
  std::string bytes(
      "\0\0\0\x18"
      "ftypisom",
      12);
  // Offset k from 12 on holds letter (k - 12) % 26, so the part starting at 2500 begins with "s"
  // (2488 % 26 = 18).
  for (int i = 0; bytes.size() < 5000; ++i) bytes += static_cast<char>('a' + i % 26);
  return bytes;
}();

// A script large enough to be decoded while it is sent; it barely compresses.
const std::string kBigScript = [] {
  std::string text;
  std::uint32_t state = 7;
  while (text.size() < 800 * 1024) {
    // Unsigned arithmetic wraps at 32 bits, so every run yields the same text. From 7 the first
    // state is 3429651764, whose upper half 52332 gives 52332 % 26 = 20, the letter "u".
    state = state * 1103515245u + 12345u;
    text += static_cast<char>('a' + (state >> 16) % 26);
  }
  return text;
}();

// What the connection sends of a streamed answer: each piece as it is taken,
// and how the answer ends.
struct Sent {
  std::vector<std::string> pieces;
  ResponseStream::End end = ResponseStream::End::open;
  std::string bytes() const {
    std::string all;
    for (const auto& piece : pieces) all += piece;
    return all;
  }
};

// Pulls until the stream reports an end. The guard turns a stream that never ends into a result
// still marked open, which fails the tests instead of hanging them. Bytes delivered together with
// the end are kept, and empty pieces are not counted.
Sent send(ResponseStream& stream) {
  Sent sent;
  for (int guard = 0; guard < 100000 && sent.end == ResponseStream::End::open; ++guard) {
    std::string piece;
    sent.end = stream.take(piece);
    if (!piece.empty()) sent.pieces.push_back(std::move(piece));
  }
  return sent;
}

class StaticMedia : public ::testing::Test {
 protected:
  // Fills entries_ and blob_ first, because the slots are computed from the complete key list and
  // the table is built from all three. Values added with false are treated as Brotli, including
  // the deliberately damaged ones.
  void SetUp() override {
    add("/assets/videos/clip.mp4", kClip, true);
    const std::string big = embed::brotli_compress(kBigScript, 5);
    add("/assets/js/big.js", big, false);
    // Two thirds of a valid stream: decoding starts well and then runs out of input.
    add("/assets/js/big-cut.js", big.substr(0, big.size() * 2 / 3), false);
    // A complete stream with five bytes too many, so the damage shows only after the whole script
    // has been decoded.
    add("/assets/js/big-tail.js", big + "extra", false);
    add("/pages/big.html", embed::brotli_compress("<html>" + kBigScript, 5), false);
    const std::string script = embed::brotli_compress(std::string(20000, 's'), 11);
    add("/assets/js/cut.js", script.substr(0, script.size() / 2), false);
    add("/assets/js/corrupt.js", "not a Brotli stream at all", false);
    std::vector<std::string_view> keys;
    for (const auto& entry : entries_) keys.push_back(entry.key);
    slots_ = store::build_key_slots(keys);
    pages_.emplace(store::EmbeddedTable{entries_, slots_, blob_});
    add_static_pages(router_, *pages_);
  }

  void add(std::string_view key, const std::string& value, bool as_is) {
    // The offset is taken before the value is appended: the clip gets offset 0 and size 5000, and
    // big.js then starts at 5000. Offsets stay valid when blob_ reallocates.
    entries_.push_back({key, blob_.size(), value.size(), as_is});
    blob_ += value;
  }

  Response get(const std::string& path, const char* range = nullptr, const char* method = "GET") {
    Request request;
    request.method = method;
    request.path = path;
    request.target = path;
    if (range != nullptr) request.headers.set("Range", range);
    // The lookup uses GET even for HEAD, as both share a route; the handler sees the real method
    // in the request.
    const RouteMatch match = router_.find("GET", path);
    EXPECT_NE(match.route, nullptr);
    std::optional<Response> answer;
    match.route->handle(request, [&](Response response) { answer = std::move(response); });
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(Response{});
  }

  std::string blob_;
  std::vector<store::EmbeddedEntry> entries_;
  std::vector<std::uint32_t> slots_;
  std::optional<store::EmbeddedAssets> pages_;
  Router router_;
};

TEST_F(StaticMedia, RangesOfAStoredAsIsVideo) {
  const std::size_t size = kClip.size();
  const std::string total = "/" + std::to_string(size);
  struct Case {
    std::string range;
    std::size_t first, last;
  };
  // With 5000 bytes, "bytes=4999-" and "bytes=-1" both name the last byte, once by position and
  // once by counting from the end.
  for (const Case& c : {Case{"bytes=0-0", 0, 0}, Case{"bytes=2500-2599", 2500, 2599},
                        Case{"bytes=" + std::to_string(size - 1) + "-", size - 1, size - 1},
                        Case{"bytes=-1", size - 1, size - 1}}) {
    const Response part = get("/assets/videos/clip.mp4", c.range.c_str());
    EXPECT_EQ(part.status, 206) << c.range;
    EXPECT_EQ(part.headers.get("Content-Range"),
              "bytes " + std::to_string(c.first) + "-" + std::to_string(c.last) + total)
        << c.range;
    // Both ends are inclusive, so 2500-2599 is 100 bytes.
    EXPECT_EQ(part.body, kClip.substr(c.first, c.last - c.first + 1)) << c.range;
    EXPECT_EQ(part.headers.get("Content-Type"), "video/mp4") << c.range;
  }

  const Response whole = get("/assets/videos/clip.mp4");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, kClip);

  const Response past =
      get("/assets/videos/clip.mp4", ("bytes=" + std::to_string(size) + "-").c_str());
  EXPECT_EQ(past.status, 416);
  EXPECT_EQ(past.headers.get("Content-Range"), "bytes *" + total);
  EXPECT_TRUE(past.body.empty());
}

TEST_F(StaticMedia, UndecodableScriptsAreNotAnswered) {
  for (const char* path : {"/assets/js/cut.js", "/assets/js/corrupt.js"}) {
    const Response answer = get(path);
    EXPECT_EQ(answer.status, 404) << path;
    // The script cut in half decodes to nothing but "s", so a run of them would mean a decoded
    // part had leaked into the error answer.
    EXPECT_EQ(answer.body.find("sss"), std::string::npos) << path;
  }
}

TEST_F(StaticMedia, LargeScriptsLeaveWhileTheyAreDecoded) {
  const Response answer = get("/assets/js/big.js");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.headers.get("Content-Type"), "text/javascript");
  ASSERT_NE(answer.stream, nullptr);
  const Sent sent = send(*answer.stream);
  EXPECT_EQ(sent.end, ResponseStream::End::complete);
  // Compared inside EXPECT_TRUE so that a failure does not print two texts of 800 KiB.
  EXPECT_TRUE(sent.bytes() == kBigScript);
  ASSERT_GT(sent.pieces.size(), 2u);
  // A first piece under a quarter of the script shows that sending did not wait for the whole
  // text.
  EXPECT_LT(sent.pieces.front().size(), kBigScript.size() / 4) << "the first piece is a piece";
}

TEST_F(StaticMedia, BrokenLargeScriptsEndBrokenNeverComplete) {
  for (const char* path : {"/assets/js/big-cut.js", "/assets/js/big-tail.js"}) {
    const Response answer = get(path);
    ASSERT_NE(answer.stream, nullptr) << path;
    const Sent sent = send(*answer.stream);
    EXPECT_EQ(sent.end, ResponseStream::End::broken) << path;
  }
  // Decoded whole first (a range, HEAD), the cut script is missing.
  EXPECT_EQ(get("/assets/js/big-cut.js", "bytes=0-9").status, 404);
  // The extra bytes are found before any status is chosen, so this can still be a 404, unlike the
  // streamed answer.
  EXPECT_EQ(get("/assets/js/big-tail.js", nullptr, "HEAD").status, 404);
}

TEST_F(StaticMedia, PagesRangesAndHeadOfLargeValuesAreDecodedWhole) {
  const Response page = get("/pages/big.html");
  EXPECT_EQ(page.stream, nullptr) << "a page is sent whole or not at all";
  // The six extra bytes are "<html>", put before the script in SetUp.
  EXPECT_EQ(page.body.size(), kBigScript.size() + 6);
  EXPECT_EQ(
      page.headers.get("Content-Security-Policy").rfind("script-src 'self'; default-src 'self'", 0),
      0u);

  // Positions count in the decoded script, not in the stored Brotli bytes.
  const Response part = get("/assets/js/big.js", "bytes=500000-500009");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, kBigScript.substr(500000, 10));

  const Response head = get("/assets/js/big.js", nullptr, "HEAD");
  EXPECT_EQ(head.stream, nullptr);
  EXPECT_EQ(head.body.size(), kBigScript.size());
}

// The same answers through the real transport: the pulled pieces go out as
// chunks, and a broken value's answer lacks the closing chunk.
TEST_F(StaticMedia, OverHttpABrokenScriptIsNeverAWholeAnswer) {
  HttpServer http{TransportOptions{}};
  Router router;
  // A second router is needed because the transport takes its table by move; both serve from the
  // same pages_.
  add_static_pages(router, *pages_);
  const int port = http.listen("127.0.0.1", 0);
  http.set_routes(0, std::move(router));
  std::thread loop([&http] { http.run(); });

  const auto whole =
      testing::raw_exchange(port, "GET /assets/js/big.js HTTP/1.1\r\nHost: x\r\n\r\n");
  const auto cut =
      testing::raw_exchange(port, "GET /assets/js/big-cut.js HTTP/1.1\r\nHost: x\r\n\r\n");
  // The loop is stopped and joined before the fatal assertions, since returning with a joinable
  // thread would terminate the test program.
  http.stop();
  loop.join();

  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->status, 200);
  EXPECT_TRUE(whole->chunked);
  EXPECT_TRUE(whole->complete);
  EXPECT_TRUE(whole->body == kBigScript);
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->status, 200) << "the head left before the fault was found";
  EXPECT_FALSE(cut->complete);
  EXPECT_LT(cut->body.size(), kBigScript.size());
}

}  // namespace
}  // namespace quorvex::server
