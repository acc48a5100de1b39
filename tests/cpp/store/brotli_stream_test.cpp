// Decoding a Brotli value a piece at a time, and the lookup that leaves the
// rest of a large value to be decoded while it is sent.
#include "brotli_stream.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "asset_store.hpp"
#include "compress.hpp"
#include "embedded_assets.hpp"
#include "key_table.hpp"

namespace quorvex::store {
namespace {

// Text that barely compresses, so that its Brotli value is large.
std::string script_text(std::size_t size) {
  std::string text;
  std::uint32_t state = 12345;
  while (text.size() < size) {
    // Unsigned arithmetic wraps modulo 2^32, so the sequence is well defined and equal on each
    // run. The letter is taken from the bits above 16 because the low bits of such a generator
    // repeat after short periods.
    state = state * 1103515245u + 12345u;
    text += static_cast<char>('a' + (state >> 16) % 26);
  }
  return text;
}

// These constants build on one another and rely on being initialised in the order they are defined
// here.
const std::string kScript = script_text(800 * 1024);
const std::string kCompressed = embed::brotli_compress(kScript, 5);
const std::string kPage = "<!DOCTYPE html><title>big</title><p>" + script_text(800 * 1024);

struct Outcome {
  std::vector<std::size_t> pieces;  // bytes each call added
  std::string bytes;
  BrotliStream::Step last = BrotliStream::Step::more;
};

// Runs a stream until it reports something other than more, keeping the size of each step. The
// final step, done or failed, is recorded too, even if it added no bytes.
Outcome drain(std::string_view value) {
  BrotliStream stream(value);
  Outcome outcome;
  while (outcome.last == BrotliStream::Step::more) {
    const std::size_t before = outcome.bytes.size();
    // next() appends to the text it is given, so the growth since before is the size of this
    // piece.
    outcome.last = stream.next(outcome.bytes);
    if (outcome.last == BrotliStream::Step::more) {
      EXPECT_GT(outcome.bytes.size(), before) << "more means at least one byte";
    }
    outcome.pieces.push_back(outcome.bytes.size() - before);
  }
  return outcome;
}

TEST(BrotliStream, DecodesTheWholeValueInPieces) {
  // A random choice among 26 letters carries about 4.7 bits, so 819200 letters need roughly 480 KB
  // even when compressed, well above this bound of 262144 bytes.
  ASSERT_GE(kCompressed.size(), 256u * 1024) << "the fixture must be a large value";
  const Outcome outcome = drain(kCompressed);
  EXPECT_EQ(outcome.last, BrotliStream::Step::done);
  EXPECT_TRUE(outcome.bytes == kScript);
  // With at most 65536 bytes a piece, 819200 bytes take at least 13 pieces (12.5 rounded up).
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
    // Only the final step is judged: a damaged value may hand out good bytes before its fault is
    // reached, so a reader must not take earlier pieces as proof that the value is whole.
    EXPECT_EQ(drain(c.value).last, BrotliStream::Step::failed) << c.name;
  }
}

class LargeScripts : public ::testing::Test {
 protected:
  // Lays out one blob with large and small scripts and pages, some cut short. The key slots are
  // built last, from the keys in entry order, so that they describe the finished table.
  void SetUp() override {
    add("/assets/js/big.js", kCompressed);
    // Losing only the last 100 bytes leaves the start decodable, so the damage shows up late.
    add("/assets/js/cut.js", kCompressed.substr(0, kCompressed.size() - 100));
    add("/assets/js/small.js", embed::brotli_compress("let small = 1;", 11));
    add("/pages/big.html", embed::brotli_compress(kPage, 5));
    add("/pages/cut.html", embed::brotli_compress(kPage, 5).substr(0, 300 * 1024));
    std::vector<std::string_view> keys;
    for (const auto& entry : entries_) keys.push_back(entry.key);
    slots_ = build_key_slots(keys);
  }
  void add(std::string_view key, const std::string& value) {
    // The offset is the blob's size before the value is appended, so the entry must be pushed
    // before the blob grows.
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
  // Shorter than the script yet a prefix of it: the body holds the first piece alone until
  // decode_rest() appends what follows.
  EXPECT_LT(big.body.size(), kScript.size());
  EXPECT_TRUE(kScript.starts_with(big.body));
  EXPECT_TRUE(decode_rest(big));
  EXPECT_TRUE(big.body == kScript);

  LookupResult cut = lookup_path_in_place(source, "/assets/js/cut.js");
  ASSERT_TRUE(cut.found) << "its start decodes";
  // A found result with a rest pending is no promise that the value is intact; the cut end is
  // noticed only here.
  EXPECT_FALSE(decode_rest(cut));

  const LookupResult small = lookup_path_in_place(source, "/assets/js/small.js");
  // A null rest means that the body is already complete.
  EXPECT_EQ(small.rest, nullptr);
  EXPECT_EQ(small.body, "let small = 1;");
  // The plain lookup decodes everything, and finds the cut value missing.
  EXPECT_TRUE(lookup_path(source, "/assets/js/big.js").body == kScript);
  // load() decodes to the end before it answers, so the same cut value that was found above counts
  // as missing here.
  EXPECT_FALSE(source.load("/assets/js/cut.js"));
}

// The page scheme's answer: decoded as it is read only when asked for, and
// never for a page, whose policy needs its whole text.
TEST_F(LargeScripts, AnswersDecodeWhileReadOnlyWhatIsNoPage) {
  const auto source = assets();
  constexpr std::string_view kOrigin = "quorvex://localhost";
  const auto answer = [&](std::string_view path, BodyDecoding decoding) {
    return answer_request(source, std::string(kOrigin) + std::string(path), kOrigin, {}, decoding);
  };

  // The query "?v=1" plays no part in finding the file.
  AssetResponse script = answer("/assets/js/big.js?v=1", BodyDecoding::while_read);
  EXPECT_EQ(script.status, 200);
  ASSERT_NE(script.rest, nullptr);
  EXPECT_LT(script.body.size(), kScript.size());
  // The rest continues where the body stops, so the copy must start with the body before next()
  // appends to it.
  std::string whole = script.body;
  while (script.rest->next(whole) == BrotliStream::Step::more) {
  }
  EXPECT_TRUE(whole == kScript);

  const AssetResponse decoded = answer("/assets/js/big.js", BodyDecoding::whole);
  EXPECT_EQ(decoded.rest, nullptr);
  EXPECT_TRUE(decoded.body == kScript);

  const AssetResponse page = answer("/pages/big.html", BodyDecoding::while_read);
  EXPECT_EQ(page.status, 200);
  // The same decoding mode that left a rest for the script leaves none for a page.
  EXPECT_EQ(page.rest, nullptr);
  EXPECT_TRUE(page.body == kPage);

  // A cut page is found corrupt before anything is answered.
  const AssetResponse cut_page = answer("/pages/cut.html", BodyDecoding::while_read);
  // The status can still be 500 because the page is decoded to its end before the answer is made
  // up.
  EXPECT_EQ(cut_page.status, 500);
  EXPECT_EQ(cut_page.rest, nullptr);
}

}  // namespace
}  // namespace quorvex::store
