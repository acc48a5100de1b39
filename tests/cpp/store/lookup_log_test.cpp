// The debug lines written before each fallback, in order.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "store/asset_store.hpp"
#include "store/embedded_pages.hpp"

namespace quorvex::store {
namespace {

// One path to look up and what it must give: the answering key and the log lines in the order
// written.
struct LogCase {
  std::string name;
  std::string path;
  std::string key;  // empty when nothing answers
  std::vector<std::string> lines;
};

// GoogleTest finds this by the argument's type, so a failing case is reported by its path.
void PrintTo(const LogCase& c, std::ostream* out) { *out << c.path; }

// A line is logged per fallback tried, and a hit ends the search: an exact key logs nothing, while
// /pages/en/ loses its final slash, misses pages/en.html and answers on its second line,
// pages/en/index.html.
const LogCase kCases[] = {
    {"ExactKey", "/pages/app.html", "/pages/app.html", {}},
    {"HtmlFallback",
     "/pages/app",
     "/pages/app.html",
     {"Asset `pages/app` not found; fallback to pages/app.html"}},
    {"FolderFallback",
     "/pages/en/",
     "/pages/en/index.html",
     {"Asset `pages/en` not found; fallback to pages/en.html",
      "Asset `pages/en` not found; fallback to pages/en/index.html"}},
    {"AllFallbacks",
     "/pages/nowhere",
     "",
     {"Asset `pages/nowhere` not found; fallback to pages/nowhere.html",
      "Asset `pages/nowhere` not found; fallback to pages/nowhere/index.html",
      "Asset `pages/nowhere` not found; fallback to index.html"}},
    {"DecodedPathInLines",
     "/assets/%E6%BE%84%20x",
     "",
     {"Asset `assets/澄 x` not found; fallback to assets/澄 x.html",
      "Asset `assets/澄 x` not found; fallback to assets/澄 x/index.html",
      "Asset `assets/澄 x` not found; fallback to index.html"}},
};

class LookupLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(LookupLog, WritesFallbackLinesInOrder) {
  const LogCase& c = GetParam();
  std::vector<std::string> lines;
  // The callback gets a view, so each line is copied into a string that outlives the call.
  const LookupResult result = lookup_path(embedded_pages(), c.path,
                                          [&](std::string_view line) { lines.emplace_back(line); });
  // An empty expected key stands for a miss, so this one field settles both found and key.
  EXPECT_EQ(result.found, !c.key.empty());
  EXPECT_EQ(result.key, c.key);
  EXPECT_EQ(lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(Fixture, LookupLog, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// The log argument may be left out, and a miss still reports the normalized path, without its
// leading slash.
TEST(LookupPath, WorksWithoutALog) {
  const LookupResult result = lookup_path(embedded_pages(), "/pages/nowhere");
  EXPECT_FALSE(result.found);
  EXPECT_EQ(result.normalized_path, "pages/nowhere");
}

}  // namespace
}  // namespace quorvex::store
