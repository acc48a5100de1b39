// The embedded table: the real one made by the embed tool over the fixture
// folder, and a hand-built one with broken entries.
#include "store/embedded_assets.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "compress.hpp"
#include "fixture_files.hpp"
#include "store/embedded_pages.hpp"
#include "store/key_table.hpp"

namespace quorvex::store {
namespace {

using testing::fixture_bytes;
using testing::kFixtureDir;

TEST(EmbeddedPages, HoldsEveryFixtureFileUnderItsKey) {
  // The cast to a reference throws if the pages come from another kind of source, so the test
  // cannot pass against the wrong one.
  const auto& embedded = dynamic_cast<const EmbeddedAssets&>(embedded_pages());
  std::set<std::string> expected_keys;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kFixtureDir)) {
    if (!entry.is_regular_file()) continue;
    // Keys use forward slashes on every platform, which generic_string() ensures; the leading
    // slash is added below.
    const auto relative = entry.path().lexically_relative(kFixtureDir).generic_string();
    const std::string key = "/" + relative;
    expected_keys.insert(key);
    EXPECT_EQ(embedded.load(key), fixture_bytes(relative)) << key;
  }
  std::set<std::string> keys;
  for (const auto& entry : embedded.entries()) keys.emplace(entry.key);
  // The loop above shows that no fixture file is absent; comparing the sets also rules out keys
  // that have no file behind them.
  EXPECT_EQ(keys, expected_keys);
}

// Media are answered from the blob itself; text is decompressed.
TEST(EmbeddedPages, MediaComeFromTheBlobAsTheyAre) {
  const auto& embedded = dynamic_cast<const EmbeddedAssets&>(embedded_pages());
  for (const char* media : {"/assets/files/澄岳_AI.pdf", "/assets/images/patent copy.jpg",
                            "/assets/images/business_people/OIP-C (1).webp"}) {
    const auto held = embedded.in_place(media);
    ASSERT_TRUE(held) << media;
    EXPECT_EQ(*held, fixture_bytes(std::string(media).substr(1))) << media;
    // Equal addresses, not just equal bytes, show that the view points into the stored value
    // itself.
    EXPECT_EQ(held->data(), embedded.compressed(media)->data()) << "no copy: " << media;

    const LookupResult found = lookup_path_in_place(embedded, media);
    EXPECT_TRUE(found.in_place) << media;
    EXPECT_EQ(found.in_place_body.data(), held->data()) << media;
    // The two forms exclude each other here: media fill in_place_body and leave body empty, text
    // does the reverse. A caller must check in_place before choosing one.
    EXPECT_TRUE(found.body.empty()) << media;
  }
  for (const char* text : {"/pages/app.html", "/pages/manifest.webmanifest", "/config.js"}) {
    EXPECT_FALSE(embedded.in_place(text)) << text;
    const LookupResult found = lookup_path_in_place(embedded, text);
    EXPECT_FALSE(found.in_place) << text;
    EXPECT_EQ(found.body, fixture_bytes(std::string(text).substr(1))) << text;
  }
}

TEST(EmbeddedPages, FindsOnlyExactKeys) {
  const AssetSource& pages = embedded_pages();
  // Each is a near miss of a real key, by slash, length, space or letter case, or is empty. The
  // source does no tidying of its own.
  for (const char* key : {"pages/app.html", "/pages/app.htm", "/pages/app.html ", "/Pages/app.html",
                          "/pages/app.html/", "//pages/app.html", ""}) {
    EXPECT_FALSE(pages.load(key)) << key;
  }
}

// A table written by hand around a blob with broken values.
class BrokenTable : public ::testing::Test {
 protected:
  // Sets up two chains of candidates, each with a broken value ahead of a good one, and an entry
  // whose slice does not fit the blob.
  void SetUp() override {
    const std::string launcher = embed::brotli_compress("<html>launcher</html>", 11);
    const std::string folder_page = embed::brotli_compress("<html>folder</html>", 11);
    // Built by appending rather than `std::string(…) + "end"`: GCC 12 at -O2 reports a
    // false -Warray-bounds inside libstdc++ for that temporary.
    std::string long_page(10000, 'x');
    long_page.append("end");
    const std::string cut = embed::brotli_compress(long_page, 11);
    add("/pages/app", "this is not a Brotli stream");
    add("/pages/app.html", launcher);
    // Without its last two bytes the stream decodes for a while but never reaches its end.
    add("/pages/cut.html", cut.substr(0, cut.size() - 2));
    add("/pages/cut/index.html", folder_page);
    // It starts 2 bytes before the end and claims 10, so it runs 8 bytes over. It must be added
    // last: values appended later would fill the gap and make the slice valid.
    entries_.push_back({"/pages/outside", blob_.size() - 2, 10});  // runs past the blob

    std::vector<std::string_view> keys;
    for (const auto& entry : entries_) keys.push_back(entry.key);
    slots_ = build_key_slots(keys);
  }

  void add(std::string_view key, const std::string& value) {
    // The entry takes the blob's current size as its offset, so it is recorded before the value is
    // appended.
    entries_.push_back({key, blob_.size(), value.size()});
    blob_ += value;
  }

  EmbeddedAssets assets() const { return EmbeddedAssets({entries_, slots_, blob_}); }

  std::string blob_;
  std::vector<EmbeddedEntry> entries_;
  std::vector<std::uint32_t> slots_;
};

TEST_F(BrokenTable, CorruptValueFallsThroughToTheNextCandidate) {
  const auto source = assets();
  EXPECT_FALSE(source.load("/pages/app"));

  const LookupResult launcher = lookup_path(source, "/pages/app");
  EXPECT_TRUE(launcher.found);
  // The exact key exists but does not decode, so the lookup moves on to the key with ".html"
  // added. The result names the key that answered, not the one requested.
  EXPECT_EQ(launcher.key, "/pages/app.html");
  EXPECT_EQ(launcher.body, "<html>launcher</html>");

  const LookupResult folder = lookup_path(source, "/pages/cut");
  // Here the exact key does not exist and "/pages/cut.html" is truncated, which leaves the
  // folder's index page.
  EXPECT_EQ(folder.key, "/pages/cut/index.html") << "truncated value counts as missing";
  EXPECT_EQ(folder.body, "<html>folder</html>");
}

TEST_F(BrokenTable, SliceOutsideTheBlobIsMissing) {
  const auto source = assets();
  EXPECT_FALSE(source.compressed("/pages/outside"));
  const AssetResponse response =
      answer_request(source, "quorvex://localhost/pages/outside", "quorvex://localhost");
  // The table has no "/index.html" to fall back on, so the request ends in an error whose text
  // names the path without its leading slash.
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.body, "asset not found: pages/outside");
}

TEST(KeySlots, FindEveryKeyOfALargeTable) {
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) names.push_back("/assets/images/" + std::to_string(i) + ".png");
  // These are views into names, which must stay alive and unchanged as long as the table is used.
  std::vector<std::string_view> keys(names.begin(), names.end());
  const auto slots = build_key_slots(keys);
  // At least twice as many slots as keys: 5000 keys need 10000, and the next power of two is
  // 16384.
  ASSERT_GE(slots.size(), 2 * keys.size());
  // Subtracting one flips the lowest set bit and those below it, so the result is zero only for a
  // power of two or for zero, which the check above excludes.
  ASSERT_EQ(slots.size() & (slots.size() - 1), 0u) << "power of two";

  const std::string blob = embed::brotli_compress("same value", 11);
  std::vector<EmbeddedEntry> entries;
  // All entries share the one value at offset 0; only finding the keys matters here.
  for (auto key : keys) entries.push_back({key, 0, blob.size()});
  const EmbeddedAssets source({entries, slots, blob});
  for (auto key : keys) ASSERT_TRUE(source.compressed(key)) << key;
  // The names run from 0 to 4999, so this is the first one not in the table.
  EXPECT_FALSE(source.compressed("/assets/images/5000.png"));
}

TEST(KeySlots, RejectDuplicateKeys) {
  // The repeated key is not next to its twin, so comparing neighbours alone would not find it.
  EXPECT_THROW(build_key_slots({"/a", "/b", "/a"}), std::invalid_argument);
}

TEST(EmbeddedAssets, EmptyTableFindsNothing) {
  // Even without keys the slots must be usable, so that a search ends with nothing found.
  const std::vector<std::uint32_t> slots = build_key_slots({});
  const EmbeddedAssets source({{}, slots, {}});
  EXPECT_FALSE(source.load("/index.html"));
  EXPECT_EQ(answer_request(source, "quorvex://localhost/", "quorvex://localhost").status, 500);
}

}  // namespace
}  // namespace quorvex::store
