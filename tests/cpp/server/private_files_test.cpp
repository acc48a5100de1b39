// Everything the server writes into its data directory is readable by its own
// user only, even when the directory already existed with an open mode (the
// test directory is made with the usual 0755).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/api_client.hpp"
#include "support/server_process.hpp"
#include "support/test_postgres.hpp"

namespace quorvex::server::testing {
namespace {

namespace fs = std::filesystem;

const std::string kPdf = "%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n";

// Paths under `root` (the root itself left out) that group or others may use.
std::vector<std::string> open_to_others(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const auto mode = entry.symlink_status().permissions();
    if ((mode & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none) {
      found.push_back(fs::relative(entry.path(), root).string());
    }
  }
  return found;
}

TEST(PrivateFiles, EverythingWrittenIsOwnerOnlyInAnOpenDataDirectory) {
  ServerProcess server;
  ASSERT_NE(fs::status(server.data_dir()).permissions() & fs::perms::others_read, fs::perms::none)
      << "the test needs a data directory that others may read";
  ApiClient api(server.port());
  api.register_user({{"email", "private@example.com"}, {"password", "private files 1"}});
  ASSERT_EQ(
      api.post_json("/api/auth/forgot-password", {{"identifier", "private@example.com"}}).status,
      200);
  const Answer form =
      api.post_multipart("/api/applicant/submit", {{"name", "李雷", "", ""},
                                                   {"phone", "13912345678", "", ""},
                                                   {"email", "lilei@example.com", "", ""},
                                                   {"position", "prompt-engineer", "", ""},
                                                   {"aiTools", "claude", "", ""},
                                                   {"introduction", "private", "", ""},
                                                   {"resume", kPdf, "cv.pdf", "application/pdf"}});
  ASSERT_EQ(form.status, 200) << form.body;
  ASSERT_EQ(read_outbox(server.outbox(), 2).size(), 2u);

  if (server.database_url().empty()) {
    ASSERT_TRUE(fs::exists(server.database()));
  }
  ASSERT_FALSE(fs::is_empty(server.uploads()));
  EXPECT_EQ(open_to_others(server.data_dir()), std::vector<std::string>{});
}

TEST(PrivateFiles, FilesAnOlderVersionLeftOpenAreTightened) {
  if (postgres_backend_requested()) GTEST_SKIP() << "about the SQLite file";
  ServerProcess first;
  ApiClient(first.port())
      .register_user({{"email", "old@example.com"}, {"password", "old files 1"}});
  fs::permissions(first.database(), fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::add);
  // An admin command opens the same database: it tightens it too.
  const ProgramResult listed = first.admin({"list-users"});
  ASSERT_EQ(listed.exit_status, 0) << listed.err;
  EXPECT_EQ(
      fs::status(first.database()).permissions() & (fs::perms::group_all | fs::perms::others_all),
      fs::perms::none);
}

}  // namespace
}  // namespace quorvex::server::testing
