// Range requests of a stored file (the shell's page scheme, the media server and
// the server's website share the rule): what each Range header yields for a
// ten-byte file, as status, Content-Range and body.
#include "byte_range.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvex::store {
namespace {

struct RangeCase {
  std::optional<std::string_view> header;
  int status;
  const char* content_range;  // nullptr: none
  const char* body;
};

std::optional<std::string> content_range(const AssetResponse& response) {
  for (const auto& [name, value] : response.headers) {
    if (name == "Content-Range") return value;
  }
  return std::nullopt;
}

TEST(ByteRange, RangeHeadersOfATenByteFile) {
  const RangeCase cases[] = {
      {std::nullopt, 200, nullptr, "0123456789"},
      {"bytes=0-3", 206, "bytes 0-3/10", "0123"},
      {"bytes=4-", 206, "bytes 4-9/10", "456789"},
      {"bytes=-3", 206, "bytes 7-9/10", "789"},
      {"bytes=-30", 206, "bytes 0-9/10", "0123456789"},
      {"bytes=8-100", 206, "bytes 8-9/10", "89"},
      {"bytes=9-9", 206, "bytes 9-9/10", "9"},
      {"bytes= 2 - 3 ", 206, "bytes 2-3/10", "23"},  // optional white space
      {"bytes=10-", 416, "bytes */10", ""},
      {"bytes=-0", 416, "bytes */10", ""},
      {"bytes=5-2", 200, nullptr, "0123456789"},      // malformed: the whole file
      {"bytes=0-1,4-5", 200, nullptr, "0123456789"},  // several ranges: the whole file
      {"items=0-3", 200, nullptr, "0123456789"},
      {"bytes=a-b", 200, nullptr, "0123456789"},
  };
  for (const RangeCase& c : cases) {
    AssetResponse response{.status = 200,
                           .headers = {{"Content-Type", "video/mp4"}},
                           .body = "0123456789",
                           .rest = nullptr};
    apply_byte_range(response, c.header);
    const std::string label(c.header.value_or("(none)"));
    EXPECT_EQ(response.status, c.status) << label;
    EXPECT_EQ(response.body, c.body) << label;
    EXPECT_EQ(content_range(response),
              c.content_range ? std::optional<std::string>(c.content_range) : std::nullopt)
        << label;
    EXPECT_EQ(response.headers.front().second, "video/mp4") << label;
  }
}

TEST(ByteRange, ErrorAnswersStayWhole) {
  AssetResponse missing{
      .status = 500, .headers = {}, .body = "asset not found: x.mp4", .rest = nullptr};
  apply_byte_range(missing, "bytes=0-3");
  EXPECT_EQ(missing.status, 500);
  EXPECT_EQ(missing.body, "asset not found: x.mp4");
}

TEST(ByteRange, AnEmptyFileHasNoParts) {
  EXPECT_EQ(parse_byte_range("bytes=0-", 0).kind, ByteRange::Kind::unsatisfiable);
  EXPECT_EQ(parse_byte_range("bytes=-1", 0).kind, ByteRange::Kind::unsatisfiable);
}

}  // namespace
}  // namespace quorvex::store
