// Range requests on the website: one range at most, so that no request can
// make a small file into a huge answer; API answers ignore Range.
#include <gtest/gtest.h>

#include <fstream>

#include "support/raw_http.hpp"
#include "support/server_process.hpp"

namespace quorvex::server::testing {
namespace {

constexpr std::size_t kFileSize = 1024 * 1024;

// The letters repeat every 26 bytes, so a range that starts one byte off shows up in the
// comparison. The content is the same on each call, which lets a test rebuild the expected bytes
// without reading the file.
std::string file_bytes() {
  std::string bytes(kFileSize, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

class ByteRanges : public ::testing::Test {
 protected:
  // One server serves the whole suite. The file is written before the server starts with its
  // folder as the page set.
  static void SetUpTestSuite() {
    pages_ = new TempDir();
    std::filesystem::create_directories(pages_->path() / "assets");
    std::ofstream(pages_->path() / "assets" / "big.bin", std::ios::binary) << file_bytes();
    server_ = new ServerProcess({}, {"--pages", pages_->path().string()});
  }
  static void TearDownTestSuite() {
    // The server goes first, while the folder it serves still exists.
    delete server_;
    delete pages_;
  }
  static std::optional<RawAnswer> get(const std::string& path, const std::string& range) {
    return raw_exchange(server_->port(),
                        "GET " + path + " HTTP/1.1\r\nHost: x\r\nRange: " + range + "\r\n\r\n");
  }
  static inline TempDir* pages_ = nullptr;
  static inline ServerProcess* server_ = nullptr;
};

// Both ends are inclusive. "bytes=-26" means the last 26 bytes, 1048550 to 1048575, and an end
// beyond the file is cut back to its last byte.
TEST_F(ByteRanges, OneRangeIsServedAs206) {
  const struct {
    const char* range;
    std::size_t first, last;
  } cases[] = {{"bytes=0-9", 0, 9},
               {"bytes=100-", 100, kFileSize - 1},
               {"bytes=-26", kFileSize - 26, kFileSize - 1},
               {"bytes=1000-99999999", 1000, kFileSize - 1},
               // Spaces around the numbers, as the shell's page scheme takes them.
               {"bytes= 5 - 9", 5, 9}};
  const std::string whole = file_bytes();
  for (const auto& ask : cases) {
    SCOPED_TRACE(ask.range);
    const auto answer = get("/assets/big.bin", ask.range);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 206);
    EXPECT_EQ(answer->header("content-range"), "bytes " + std::to_string(ask.first) + "-" +
                                                   std::to_string(ask.last) + "/" +
                                                   std::to_string(kFileSize));
    // Hence the + 1: bytes 0 to 9 are ten bytes.
    EXPECT_EQ(answer->body, whole.substr(ask.first, ask.last - ask.first + 1));
  }
}

TEST_F(ByteRanges, ManyRangesGetTheFileOnceAndBeyondTheEndIs416) {
  std::string many = "bytes=";
  for (int i = 0; i < 2600; ++i)
    many += (i ? "," : "") + std::string("0-") + std::to_string(kFileSize);
  // The header is cut at 12000 characters, which leaves 1200 ranges, the last shortened to "0-10".
  // Honouring them all would send over a gigabyte; the answer must be the plain file, once, with
  // status 200.
  const auto listed = raw_exchange(server_->port(),
                                   "GET /assets/big.bin HTTP/1.1\r\nHost: x\r\n"
                                   "Range: " +
                                       many.substr(0, 12000) + "\r\n\r\n");
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(listed->status, 200);
  EXPECT_EQ(listed->body.size(), kFileSize);

  const auto beyond = get("/assets/big.bin", "bytes=" + std::to_string(kFileSize) + "-");
  ASSERT_TRUE(beyond.has_value());
  EXPECT_EQ(beyond->status, 416);
  EXPECT_EQ(beyond->header("content-range"), "bytes */" + std::to_string(kFileSize));
}

// Honouring bytes=0-0 would return only "o".
TEST_F(ByteRanges, ApiAnswersIgnoreRange) {
  const auto answer = get("/healthz", "bytes=0-0");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "ok\n");
}

}  // namespace
}  // namespace quorvex::server::testing
