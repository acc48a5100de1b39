// The website's media from an embedded page set: files stored as they are are
// answered a range at a time from the set's own bytes; a Brotli value that
// does not decode is never answered as the file.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "compress.hpp"
#include "embedded_assets.hpp"
#include "http/router.hpp"
#include "key_table.hpp"
#include "site/static_pages.hpp"

namespace quorvex::server {
namespace {

// Distinct bytes after a real MP4 start, so a wrong part shows.
const std::string kClip = [] {
  std::string bytes("\0\0\0\x18" "ftypisom", 12);
  for (int i = 0; bytes.size() < 5000; ++i) bytes += static_cast<char>('a' + i % 26);
  return bytes;
}();

class StaticMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    add("/assets/videos/clip.mp4", kClip, true);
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
    entries_.push_back({key, blob_.size(), value.size(), as_is});
    blob_ += value;
  }

  Response get(const std::string& path, const char* range = nullptr) {
    Request request;
    request.method = "GET";
    request.path = path;
    request.target = path;
    if (range != nullptr) request.headers.set("Range", range);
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
  for (const Case& c : {Case{"bytes=0-0", 0, 0}, Case{"bytes=2500-2599", 2500, 2599},
                        Case{"bytes=" + std::to_string(size - 1) + "-", size - 1, size - 1},
                        Case{"bytes=-1", size - 1, size - 1}}) {
    const Response part = get("/assets/videos/clip.mp4", c.range.c_str());
    EXPECT_EQ(part.status, 206) << c.range;
    EXPECT_EQ(part.headers.get("Content-Range"),
              "bytes " + std::to_string(c.first) + "-" + std::to_string(c.last) + total)
        << c.range;
    EXPECT_EQ(part.body, kClip.substr(c.first, c.last - c.first + 1)) << c.range;
    EXPECT_EQ(part.headers.get("Content-Type"), "video/mp4") << c.range;
  }

  const Response whole = get("/assets/videos/clip.mp4");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, kClip);

  const Response past = get("/assets/videos/clip.mp4", ("bytes=" + std::to_string(size) + "-").c_str());
  EXPECT_EQ(past.status, 416);
  EXPECT_EQ(past.headers.get("Content-Range"), "bytes *" + total);
  EXPECT_TRUE(past.body.empty());
}

TEST_F(StaticMedia, UndecodableScriptsAreNotAnswered) {
  for (const char* path : {"/assets/js/cut.js", "/assets/js/corrupt.js"}) {
    const Response answer = get(path);
    EXPECT_EQ(answer.status, 404) << path;
    EXPECT_EQ(answer.body.find("sss"), std::string::npos) << path;
  }
}

}  // namespace
}  // namespace quorvex::server
