// The folder source: only files found by the scan at construction are served.
#include "store/directory_assets.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "support/temp_dir.hpp"

namespace quorvex::store {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr std::string_view kOrigin = "quorvex://localhost";

// <tmp>/root is the page folder; <tmp>/secret.txt and <tmp>/private/ lie beside it.
class DirectoryFixture : public ::testing::Test {
 protected:
  // The outside files contain the word "outside" and the root index says "root index", so a body
  // alone tells which file was served. Two links lead out of the folder and one stays inside.
  void SetUp() override {
    temp_.write("root/pages/app.html", "<html>app</html>");
    temp_.write("root/index.html", "<html>root index</html>");
    temp_.write("secret.txt", "outside the page folder");
    temp_.write("private/key.txt", "outside too");
    fs::create_symlink(temp_.path() / "secret.txt", root() / "pages/leak.txt");
    fs::create_symlink(temp_.path() / "private", root() / "linked");
    fs::create_symlink(root() / "pages/app.html", root() / "pages/alias.html");
  }

  fs::path root() const { return temp_.path() / "root"; }

  TempDir temp_;
};

TEST_F(DirectoryFixture, RequestsNeverLeaveTheFolder) {
  const DirectoryAssets assets(root());
  // Covers plain dot segments, percent-encoded ones ("%2E%2E" is "..", "%2F" is "/"), and links to
  // an outside file and folder.
  for (const char* path :
       {"/../secret.txt", "/pages/../../secret.txt", "/%2E%2E/secret.txt", "/..%2Fsecret.txt",
        "/pages/leak.txt", "/linked/key.txt", "/pages/..", "/.."}) {
    const std::string url = std::string(kOrigin) + path;
    const AssetResponse response = answer_request(assets, url, kOrigin);
    EXPECT_NE(response.body.find("root index"), std::string::npos)
        << "falls back to /index.html: " << path;
    EXPECT_EQ(response.body.find("outside"), std::string::npos) << path;
  }
  const std::string absolute = (temp_.path() / "secret.txt").string();
  // load() is also tried directly, without the URL handling in front, with an absolute path and
  // with a doubled leading slash.
  EXPECT_FALSE(assets.load(absolute));
  EXPECT_FALSE(assets.load("/" + absolute));
}

TEST_F(DirectoryFixture, LinksInsideTheFolderAreServed) {
  const DirectoryAssets assets(root());
  EXPECT_EQ(assets.load("/pages/alias.html"), "<html>app</html>");
  // The count also shows that leak.txt and the contents of linked were not indexed.
  EXPECT_EQ(assets.size(), 3u) << "app.html, alias.html, index.html";
}

TEST_F(DirectoryFixture, TheFolderIsScannedOnce) {
  const DirectoryAssets assets(root());
  temp_.write("root/pages/later.html", "added after the scan");
  temp_.write("root/pages/app.html", "<html>edited</html>");
  // The index fixes which keys exist, not what they contain: a new file stays unknown, an edit
  // shows at once, and a deleted file gives an empty result although its key was indexed.
  EXPECT_FALSE(assets.load("/pages/later.html"));
  EXPECT_EQ(assets.load("/pages/app.html"), "<html>edited</html>")
      << "indexed files are read fresh";
  fs::remove(root() / "pages/app.html");
  EXPECT_FALSE(assets.load("/pages/app.html"));
}

TEST(DirectoryAssets, MissingFolderIsAnError) {
  TempDir temp;
  EXPECT_THROW(DirectoryAssets(temp.path() / "nope"), std::runtime_error);
  const auto file = temp.write("file.txt", "x");
  // Braces are needed here: with parentheses the statement would declare a variable named file
  // instead of constructing from the path.
  EXPECT_THROW(DirectoryAssets{file}, std::runtime_error);
}

}  // namespace
}  // namespace quorvex::store
