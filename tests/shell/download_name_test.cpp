// Names of downloaded files: what a page suggests becomes one plain file name,
// and a taken name gets a number before its extension.
#include "shell/download_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvex::shell {
namespace {

struct NameCase {
  const char* suggested;
  const char* saved;
};

TEST(DownloadName, SuggestedNamesBecomePlainFileNames) {
  // Only the part after the last slash or backslash counts, then leading dots and outer blanks and
  // dots go: "../../.bashrc" becomes ".bashrc" and then "bashrc". A line feed turns into an
  // underscore, and a name with nothing left becomes "download".
  const NameCase cases[] = {
      {"SCADA报表_2026-12-21.pdf", "SCADA报表_2026-12-21.pdf"},
      {"telemetry.xlsx", "telemetry.xlsx"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"folder\\evil.exe", "evil.exe"},
      {"..", "download"},
      {"", "download"},
      {"  ...  ", "download"},
      {"line\nbreak.txt", "line_break.txt"},
      {"report.pdf. ", "report.pdf"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(plain_file_name(c.suggested), c.saved) << "suggested: " << c.suggested;
  }
}

TEST(DownloadName, TakenNamesGetANumberBeforeTheExtension) {
  struct NumberCase {
    const char* name;
    int attempt;
    const char* candidate;
  };
  const NumberCase cases[] = {
      {"report.pdf", 0, "report.pdf"},       {"report.pdf", 1, "report (1).pdf"},
      {"report.pdf", 12, "report (12).pdf"}, {"archive.tar.gz", 2, "archive.tar (2).gz"},
      {"README", 3, "README (3)"},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(numbered_file_name(c.name, c.attempt), c.candidate) << c.name << " #" << c.attempt;
  }
}

}  // namespace
}  // namespace quorvex::shell
