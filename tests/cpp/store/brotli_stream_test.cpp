// Decoding a Brotli value a piece at a time, and the lookup that leaves the
// rest of a large value to be decoded while it is sent.
#include "store/brotli_stream.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compress.hpp"
#include "store/asset_store.hpp"
#include "store/embedded_assets.hpp"
#include "store/key_table.hpp"

namespace quorvex::store {
namespace {

// Text that barely compresses, so that its Brotli value is large.
std::string script_text(std::size_t size) {
  std::string text;
  std::uint32_t state = 12345;
  while (text.size() < size) {
    state = state * 1103515245u + 12345u;
    text += static_cast<char>('a' + (state >> 16) % 26);
  }
  return text;
}

const std::string kScript = script_text(800 * 1024);
const std::string kCompressed = embed::brotli_compress(kScript, 5);

struct Outcome {
  std::vector<std::size_t> pieces;  // bytes each call added
  std::string bytes;
  BrotliStream::Step last = BrotliStream::Step::more;
};

Outcome drain(std::string_view value) {
  BrotliStream stream(value);
  Outcome outcome;
  while (outcome.last == BrotliStream::Step::more) {
    const std::size_t before = outcome.bytes.size();
    outcome.last = stream.next(outcome.bytes);
    if (outcome.last == BrotliStream::Step::more) {
      EXPECT_GT(outcome.bytes.size(), before) << "more means at least one byte";
    }
    outcome.pieces.push_back(outcome.bytes.size() - before);
  }
  return outcome;
}

TEST(BrotliStream, DecodesTheWholeValueInPieces) {
  ASSERT_GE(kCompressed.size(), 256u * 1024) << "the fixture must be a large value";
  const Outcome outcome = drain(kCompressed);
  EXPECT_EQ(outcome.last, BrotliStream::Step::done);
  EXPECT_TRUE(outcome.bytes == kScript);
  EXPECT_GT(outcome.pieces.size(), 10u);
  for (std::size_t piece : outcome.pieces) EXPECT_LE(piece, 64u * 1024);
}

TEST(BrotliStream, BrokenValuesFailAndNeverFinish) {
  const struct {
    const char* name;
    std::string value;
  } cases[] = {
      {"truncated in the middle", kCompressed.substr(0, kCompressed.size() / 2)},
      {"last byte missing", kCompressed.substr(0, kCompressed.size() - 1)},
      {"bytes after the stream", kCompressed + "tail"},
      {"not Brotli", "this is not a Brotli stream"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(drain(c.value).last, BrotliStream::Step::failed) << c.name;
  }
}

class LargeScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    add("/assets/js/big.js", kCompressed);
    add("/assets/js/cut.js", kCompressed.substr(0, kCompressed.size() - 100));
    add("/assets/js/small.js", embed::brotli_compress("let small = 1;", 11));
    std::vector<std::string_view> keys;
    for (const auto& entry : entries_) keys.push_back(entry.key);
    slots_ = build_key_slots(keys);
  }
  void add(std::string_view key, const std::string& value) {
    entries_.push_back({key, blob_.size(), value.size(), false});
    blob_ += value;
  }
  EmbeddedAssets assets() const { return EmbeddedAssets({entries_, slots_, blob_}); }

  std::string blob_;
  std::vector<EmbeddedEntry> entries_;
  std::vector<std::uint32_t> slots_;
};

TEST_F(LargeScripts, LookupDecodesOnlyTheFirstPiece) {
  const auto source = assets();
  LookupResult big = lookup_path_in_place(source, "/assets/js/big.js");
  ASSERT_TRUE(big.found);
  ASSERT_NE(big.rest, nullptr);
  EXPECT_EQ(big.content_type, "text/javascript");
  EXPECT_LT(big.body.size(), kScript.size());
  EXPECT_TRUE(kScript.starts_with(big.body));
  EXPECT_TRUE(decode_rest(big));
  EXPECT_TRUE(big.body == kScript);

  LookupResult cut = lookup_path_in_place(source, "/assets/js/cut.js");
  ASSERT_TRUE(cut.found) << "its start decodes";
  EXPECT_FALSE(decode_rest(cut));

  const LookupResult small = lookup_path_in_place(source, "/assets/js/small.js");
  EXPECT_EQ(small.rest, nullptr);
  EXPECT_EQ(small.body, "let small = 1;");
  // The plain lookup decodes everything, and finds the cut value missing.
  EXPECT_TRUE(lookup_path(source, "/assets/js/big.js").body == kScript);
  EXPECT_FALSE(source.load("/assets/js/cut.js"));
}

}  // namespace
}  // namespace quorvex::store
