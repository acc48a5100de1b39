/*
 * Checks that decompressing undoes compression and that damaged input gives an empty result. Each
 * sample is compressed by the embed tool's compressor and handed to the decoder under test. Text
 * and noise come from two generators that repeat exactly, so a failing case can be run again with
 * the same bytes.
 */
#include "store/brotli_decode.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

#include "compress.hpp"

namespace quorvex::store {
namespace {

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  // The cast keeps the low byte of each 32-bit draw; a fixed seed gives the same noise on every
  // run.
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

std::string repetitive_text(std::size_t size) {
  std::string text;
  while (text.size() < size) text += "<div class=\"card\">电力 power quality</div>\n";
  // The loop overshoots by up to a line, so the cut gives the exact size. It may split a
  // multi-byte character, which is harmless because only bytes are compared.
  return text.substr(0, size);
}

struct RoundTrip {
  std::string name;
  std::string data;
  int quality;
};

// GoogleTest calls this to describe a parameter; without it a failure could dump megabytes of
// data.
void PrintTo(const RoundTrip& c, std::ostream* out) { *out << c.data.size() << " bytes"; }

class BrotliRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Sizes around and far beyond the 4096-byte buffers, on both sides: text that
// shrinks a lot (output larger than the reserve) and noise that does not.
TEST_P(BrotliRoundTrip, RestoresTheBytes) {
  const auto& c = GetParam();
  const std::string compressed = embed::brotli_compress(c.data, c.quality);
  EXPECT_EQ(brotli_decompress(compressed), c.data);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BrotliRoundTrip,
                         ::testing::Values(RoundTrip{"Empty", "", 11},
                                           RoundTrip{"OneByte", "x", 11},
                                           RoundTrip{"Text4095", repetitive_text(4095), 11},
                                           RoundTrip{"Text4097", repetitive_text(4097), 11},
                                           RoundTrip{"Text3MiB", repetitive_text(3 << 20), 5},
                                           RoundTrip{"Noise4096", random_bytes(4096, 1), 1},
                                           RoundTrip{"Noise1MiB", random_bytes(1 << 20, 2), 1}),
                         [](const auto& info) { return info.param.name; });

TEST(BrotliDecompress, RejectsBrokenValues) {
  const std::string good = embed::brotli_compress(repetitive_text(20000), 11);
  ASSERT_TRUE(brotli_decompress(good));

  EXPECT_FALSE(brotli_decompress(""));
  EXPECT_FALSE(brotli_decompress("definitely not brotli at all"));
  EXPECT_FALSE(brotli_decompress(good.substr(0, good.size() / 2))) << "truncated";
  EXPECT_FALSE(brotli_decompress(good.substr(0, good.size() - 1))) << "last byte missing";
  EXPECT_FALSE(brotli_decompress(good + "trailing")) << "bytes after the stream";
}

}  // namespace
}  // namespace quorvex::store
