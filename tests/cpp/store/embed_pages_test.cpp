// The embed tool's runs: what it writes, what it reuses, what it leaves alone.
#include "embed_pages.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "manifest.hpp"
#include "output_file.hpp"
#include "store/brotli_decode.hpp"
#include "support/temp_dir.hpp"

namespace quorvex::embed {
namespace {

namespace fs = std::filesystem;
using store::testing::TempDir;

// Gives each test its own page folder and output folder. Runs within one test share both, so a
// later run() finds the manifest and blob the earlier one left, which is what the reuse tests
// depend on.
class EmbedRuns : public ::testing::Test {
 protected:
  EmbedReport run() { return embed_pages({pages(), out(), "quorvex_test_blob"}); }

  fs::path pages() const { return temp_.path() / "pages"; }
  fs::path out() const { return temp_.path() / "out"; }

  // What the blob holds according to the manifest, decompressed, by key.
  std::map<std::string, std::string> embedded() const {
    const auto blob = read_file(out() / "pages.blob");
    EXPECT_TRUE(blob);
    std::map<std::string, std::string> files;
    for (const auto& entry : read_manifest(out() / "pages.manifest")) {
      // Offset and size from the manifest select one value from the blob; a wrong offset would
      // show up as wrong or undecodable content.
      const std::string_view stored = std::string_view(*blob).substr(entry.offset, entry.size);
      // Both branches yield an optional, so a value that fails to decompress stays distinct from a
      // file that is really empty.
      auto bytes = entry.stored_as_is ? std::optional<std::string>(stored)
                                      : store::brotli_decompress(stored);
      EXPECT_TRUE(bytes) << entry.key;
      files[entry.key] = bytes.value_or("");
    }
    return files;
  }

  // The manifest is not among these files, so rewriting it does not count as a change in the tests
  // that compare times.
  std::map<std::string, fs::file_time_type> output_times() const {
    std::map<std::string, fs::file_time_type> times;
    for (const char* name : {"pages.blob", "pages.s", "pages_table.cpp"}) {
      times[name] = fs::last_write_time(out() / name);
    }
    return times;
  }

  // Moves a file's time stamp on, as a later edit would.
  void age(const fs::path& relative, int seconds) const {
    // A rewrite right after a run could get the same time stamp as before. Setting the stamp ahead
    // makes the file look changed for certain, without waiting.
    const auto file = pages() / relative;
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(seconds));
  }

  // The keys the manifest says are stored as they are.
  std::set<std::string> stored_as_is() const {
    std::set<std::string> keys;
    for (const auto& entry : read_manifest(out() / "pages.manifest")) {
      if (entry.stored_as_is) keys.insert(entry.key);
    }
    return keys;
  }

  TempDir temp_;
};

// The starts of files in formats that are compressed already.
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + "IHDR pixels";
// The literal is split after "\x18" because the "f" of "ftyp" would otherwise be read as part of
// the hex escape. The length 12 (4 bytes and "ftypisom") is given since the text starts with
// zeros.
const std::string kMp4 = std::string(
                             "\0\0\0\x18"
                             "ftypisom",
                             12) +
                         " frames";

TEST_F(EmbedRuns, EmbedsEveryFile) {
  temp_.write("pages/pages/app.html", "<html>app</html>");
  temp_.write("pages/assets/files/澄岳_AI.pdf", "%PDF-1.4 brochure");
  temp_.write("pages/assets/images/profile", "");
  const EmbedReport report = run();
  EXPECT_EQ(report.files, 3u);
  // Counts the files handled afresh rather than reused: the PDF is included though it is stored as
  // it is, and so is the empty file.
  EXPECT_EQ(report.compressed_now, 3u);
  EXPECT_TRUE(report.blob_written);
  const std::map<std::string, std::string> expected{
      {"/assets/files/澄岳_AI.pdf", "%PDF-1.4 brochure"},
      {"/assets/images/profile", ""},
      {"/pages/app.html", "<html>app</html>"}};
  EXPECT_EQ(embedded(), expected);
  EXPECT_EQ(stored_as_is(), std::set<std::string>{"/assets/files/澄岳_AI.pdf"});
  const auto table = read_file(out() / "pages_table.cpp");
  ASSERT_TRUE(table);
  EXPECT_NE(table->find("quorvex_test_blob"), std::string::npos);
  const auto assembler = read_file(out() / "pages.s");
  ASSERT_TRUE(assembler);
  // The assembler file pulls in the blob by this path, so it must name the output folder's own
  // copy.
  EXPECT_NE(assembler->find(".incbin \"" + (out() / "pages.blob").string() + "\""),
            std::string::npos);
}

TEST_F(EmbedRuns, UnchangedFolderRewritesNothing) {
  temp_.write("pages/a.html", "a");
  temp_.write("pages/b.css", "b");
  run();
  // Taken after the first run, so any rewrite by the second one would show as a newer time.
  const auto before = output_times();
  const EmbedReport again = run();
  EXPECT_EQ(again.compressed_now, 0u);
  EXPECT_FALSE(again.blob_written);
  EXPECT_EQ(output_times(), before);
}

TEST_F(EmbedRuns, TouchedButEqualFileLeavesTheBlobAlone) {
  temp_.write("pages/a.html", "same bytes");
  run();
  const auto before = output_times();
  age("a.html", 5);
  const EmbedReport again = run();
  // The new time stamp alone forces the file to be compressed again. The result is the same bytes,
  // so the blob and the files made from it keep their times.
  EXPECT_EQ(again.compressed_now, 1u);
  EXPECT_FALSE(again.blob_written);
  EXPECT_EQ(output_times(), before);
}

TEST_F(EmbedRuns, FollowsChangesAdditionsAndRemovals) {
  temp_.write("pages/a.html", "first a");
  temp_.write("pages/b.html", "b stays");
  temp_.write("pages/c.html", "c goes");
  run();

  temp_.write("pages/a.html", "second a, longer than before");
  // The content also grows from 7 to 28 bytes, so both size and time differ from the last run.
  age("a.html", 5);
  fs::remove(pages() / "c.html");
  temp_.write("pages/new folder/d (1).html", "d arrives");
  const EmbedReport report = run();
  // The two are the edited a.html and the new d (1).html; removing c.html causes no compression.
  EXPECT_EQ(report.compressed_now, 2u) << "b.html is reused";
  EXPECT_TRUE(report.blob_written);
  const std::map<std::string, std::string> expected{{"/a.html", "second a, longer than before"},
                                                    {"/b.html", "b stays"},
                                                    {"/new folder/d (1).html", "d arrives"}};
  // Reading through the manifest also proves that the reused b.html is still found after its
  // neighbours changed size or went away.
  EXPECT_EQ(embedded(), expected);
  const auto table = read_file(out() / "pages_table.cpp");
  EXPECT_EQ(table->find("c.html"), std::string::npos);
}

TEST_F(EmbedRuns, MediaAreStoredAsTheyAreAndKeepThatWhenReused) {
  temp_.write("pages/assets/videos/clip.mp4", kMp4);
  temp_.write("pages/assets/images/logo.png", kPng);
  temp_.write("pages/assets/js/app.js", std::string(4000, 'x'));
  // An image that Brotli still shrinks a lot is stored compressed; a video
  // never is, whatever Brotli would save.
  const std::string padded = kPng + std::string(4000, '\0');
  // This image starts with the same signature as logo.png, so the signature alone does not decide
  // how an image is stored.
  temp_.write("pages/assets/images/padded.png", padded);
  temp_.write("pages/assets/videos/still.mp4", kMp4 + std::string(4000, '\0'));
  run();
  const std::set<std::string> media{"/assets/images/logo.png", "/assets/videos/clip.mp4",
                                    "/assets/videos/still.mp4"};
  EXPECT_EQ(stored_as_is(), media);
  EXPECT_EQ(embedded().at("/assets/images/padded.png"), padded);
  const auto blob = read_file(out() / "pages.blob");
  ASSERT_TRUE(blob);
  for (const auto& entry : read_manifest(out() / "pages.manifest")) {
    if (entry.key == "/assets/videos/clip.mp4") {
      EXPECT_EQ(blob->substr(entry.offset, entry.size), kMp4) << "the video's own bytes";
    }
  }
  // The three media stored as they are take 19 + 19 + 4019 = 4057 bytes. Storing either the script
  // (4000) or the padded image (4019) uncompressed as well would push the total past 8000.
  EXPECT_LT(blob->size(), 8000u) << "the script and the padded image are compressed";

  temp_.write("pages/assets/js/app.js", std::string(4001, 'y'));
  age("assets/js/app.js", 5);
  EXPECT_EQ(run().compressed_now, 1u) << "the media are reused";
  // A reused value must keep its storage form; otherwise the next reader would try to decompress
  // raw video bytes.
  EXPECT_EQ(stored_as_is(), media);
  EXPECT_EQ(embedded().at("/assets/videos/clip.mp4"), kMp4);
  EXPECT_EQ(embedded().at("/assets/js/app.js"), std::string(4001, 'y'));
}

// A manifest of the earlier format says nothing of how its values are stored:
// none of them may be reused.
TEST_F(EmbedRuns, ManifestWithoutStorageFormsIsNotReused) {
  temp_.write("pages/a.html", "a");
  temp_.write("pages/clip.mp4", kMp4);
  run();
  // Rewrites the current manifest with the older header and without the storage form. Sizes, times
  // and offsets still match the files, so nothing but the format can be the reason for refusing
  // reuse.
  std::string old_format = "quorvex-embed manifest 1\n";
  for (const auto& entry : read_manifest(out() / "pages.manifest")) {
    std::string hex;
    // Unsigned, so that a byte above 127 could not become a negative index. Each byte gives two
    // digits: "/" is 0x2f and becomes "2f".
    for (unsigned char c : entry.key) {
      static constexpr char kDigits[] = "0123456789abcdef";
      hex += kDigits[c >> 4];
      hex += kDigits[c & 15];
    }
    old_format += hex + " " + std::to_string(entry.source_size) + " " +
                  std::to_string(entry.source_modified) + " " + std::to_string(entry.offset) + " " +
                  std::to_string(entry.size) + "\n";
  }
  write_if_changed(out() / "pages.manifest", old_format);
  // Both files are done again although neither has changed.
  EXPECT_EQ(run().compressed_now, 2u);
  EXPECT_EQ(stored_as_is(), std::set<std::string>{"/clip.mp4"});
}

TEST_F(EmbedRuns, LostBlobIsRebuilt) {
  temp_.write("pages/a.html", "a");
  run();
  fs::remove(out() / "pages.blob");
  // The manifest still matches the source file, but there is no blob left to take the old value
  // from.
  EXPECT_EQ(run().compressed_now, 1u);
  EXPECT_EQ(embedded().at("/a.html"), "a");
}

TEST_F(EmbedRuns, EmptyFolderGivesAnEmptyTable) {
  // The folder has to exist: an empty one is valid input, a missing one is an error.
  fs::create_directories(pages());
  const EmbedReport report = run();
  EXPECT_EQ(report.files, 0u);
  EXPECT_TRUE(fs::exists(out() / "pages.blob"));
  // An empty blob is still written, because the assembler file includes it by name.
  EXPECT_EQ(fs::file_size(out() / "pages.blob"), 0u);
}

TEST_F(EmbedRuns, ClearErrors) {
  EXPECT_THROW(run(), std::runtime_error) << "missing folder";
  // The folder is created first so that the next two errors come from the symbol name, as a
  // missing folder throws the same type.
  fs::create_directories(pages());
  EXPECT_THROW(embed_pages({pages(), out(), "not an identifier"}), std::runtime_error);
  // The name ends up in generated code, so it must be a valid identifier: no spaces and no leading
  // digit.
  EXPECT_THROW(embed_pages({pages(), out(), "9starts_with_digit"}), std::runtime_error);
}

}  // namespace
}  // namespace quorvex::embed
