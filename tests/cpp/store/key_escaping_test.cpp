// File names that need escaping in the generated C++ (quotes, backslashes,
// "??=", tabs, non-ASCII followed by digits) come back byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "store/asset_store.hpp"
#include "store/embedded_pages.hpp"

namespace quorvex::store {
namespace {

const std::filesystem::path kAwkwardDir = QUORVEX_AWKWARD_DIR;

TEST(KeyEscaping, EveryAwkwardNameIsFound) {
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kAwkwardDir)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const std::string relative = entry.path().lexically_relative(kAwkwardDir).generic_string();
    const std::string key = "/" + relative;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(embedded_pages().load(key), bytes) << key;
  }
  EXPECT_GT(files, 0);
}

TEST(KeyEscaping, PercentInANameIsReachedByEscapingIt) {
  const AssetResponse response =
      answer_request(embedded_pages(), "quorvex://localhost/dir%20with%20space/percent%2541.txt",
                     "quorvex://localhost");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "contents of percent%41.txt");
}

}  // namespace
}  // namespace quorvex::store
