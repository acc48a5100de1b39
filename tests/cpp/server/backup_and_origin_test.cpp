// "admin backup" copies the SQLite database while the server keeps writing;
// the start-up check of the page set's origin against the public origin.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "core/page_origin_check.hpp"
#include "support/api_client.hpp"
#include "support/server_process.hpp"
#include "support/test_postgres.hpp"

namespace quorvex::server::testing {
namespace {

namespace fs = std::filesystem;

// Creates missing parent folders first, because ofstream does not. The temporary stream closes at
// the end of its statement, so the text is on disk before a test starts a program that reads it.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// One thread keeps changing a nickname over HTTP while the admin command copies the database. The
// copy must pass SQLite's own check, hold both accounts and be readable by its owner alone.
TEST(Backup, ACopyWhileTheServerWritesIsWholeAndPrivate) {
  if (postgres_backend_requested()) GTEST_SKIP() << "about the SQLite file";
  ServerProcess server;
  ApiClient api(server.port());
  // Both accounts exist before the writer starts, and the writer only updates a profile. The copy
  // therefore has exactly two users, whatever moment it captures.
  api.register_user({{"email", "before@example.com"}, {"password", "backed up 1"}});
  const std::string token =
      api.register_user({{"email", "writer@example.com"}, {"password", "backed up 2"}});
  // Set by the test thread and read by the writer thread, hence atomic.
  std::atomic<bool> done{false};
  std::thread writer([&] {
    ApiClient busy(server.port());
    for (int n = 0; !done; ++n) {
      busy.post_json("/api/auth/update-profile", {{"nickname", "n" + std::to_string(n)}},
                     bearer(token));
    }
  });
  TempDir target_dir;
  const fs::path target = target_dir.path() / "copy.db";
  const ProgramResult result = server.admin({"backup", target.string()});
  // The writer is stopped and joined before the first ASSERT. A failing ASSERT returns from the
  // test at once, and destroying a thread that is still joinable would terminate the whole test
  // program.
  done = true;
  writer.join();
  ASSERT_EQ(result.exit_status, 0) << result.err;

  EXPECT_EQ(query_column(target, "PRAGMA integrity_check").at(0), "ok");
  EXPECT_EQ(query_column(target, "SELECT count(*) FROM users").at(0), "2");
  // Masks out the owner's bits: mode 0600 leaves none and passes, while 0640 would leave the
  // group's read bit and fail.
  EXPECT_EQ(fs::status(target).permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);
  // A successful backup leaves no file beside the target under its name with ".part" added.
  EXPECT_FALSE(fs::exists(target.string() + ".part"));

  // An existing file is never replaced.
  const ProgramResult again = server.admin({"backup", target.string()});
  EXPECT_EQ(again.exit_status, 1);
  EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
}

// With a PostgreSQL URL in the environment the command must end with status 1 and name pg_dump on
// stderr.
TEST(Backup, WithPostgreSqlItPointsToPgDump) {
  TempDir data;
  const ProgramResult result = run_program(
      {"admin", "backup", (data.path() / "copy.db").string(), "--data", data.path().string()},
      {{"QUORVEX_DATABASE_URL", "postgresql://nobody@127.0.0.1:1/none"}});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find("pg_dump"), std::string::npos) << result.err;
}

TEST(PageOrigin, TheOriginIsReadFromThePageSetsConfigScript) {
  const struct {
    const char* script;
    std::optional<std::string> origin;
  } cases[] = {
      {"window.APP_CONFIG = { productionOrigin: \"https://a.test\" };", "https://a.test"},
      {"productionOrigin:\"https://a.test/\"", "https://a.test"},
      {"productionOrigin \n\t:\n  \"http://127.0.0.1:8080//\"", "http://127.0.0.1:8080"},
      {"productionOrigin: \"\"", ""},
      // Only a key followed by a colon and a quoted value counts: the first such one.
      {"// productionOrigin is set below\nproductionOrigin: \"https://b.test\"", "https://b.test"},
      {"productionOrigin: \"https://c.test\", productionOrigin: \"https://d.test\"",
       "https://c.test"},
      {"productionOrigin: 'https://a.test'", std::nullopt},
      {"productionOrigin = \"https://a.test\"", std::nullopt},
      {"productionOrigin: \"https://a.test", std::nullopt},
      {"productionOrigin", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(page_set_origin(c.script), c.origin);
  }
}

// Only one combination stops the server: pages built for http under an https public origin. Other
// differences let it start with a message, and a trailing slash on the public origin is no
// difference at all.
TEST(PageOrigin, TheCheckOfThePageSetsOrigin) {
  struct Case {
    const char* pages;
    const char* public_origin;
    bool may_start;
    bool says_something;
  };
  const Case cases[] = {
      {"https://tools.example.test", "https://tools.example.test/", true, false},
      {"http://127.0.0.1:8080", "http://127.0.0.1:9000", true, true},
      {"https://other.example.test", "https://tools.example.test", true, true},
      {"http://127.0.0.1:8080", "https://tools.example.test", false, true},
      {"https://tools.example.test", "http://127.0.0.1:8080", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pages) + " / " + c.public_origin);
    // The origin passes through page_set_origin first, so each case covers the script reader and
    // the check in the order they depend on each other.
    const OriginCheck check = check_page_origin(
        page_set_origin(std::string("window.APP_CONFIG = {\n  productionOrigin: \"") + c.pages +
                        "\"\n};\n"),
        c.public_origin);
    EXPECT_EQ(check.may_start, c.may_start);
    EXPECT_EQ(!check.message.empty(), c.says_something);
  }
  EXPECT_FALSE(page_set_origin("window.APP_CONFIG = {};"));
  // Pages that state no origin do not keep the server from starting.
  EXPECT_TRUE(check_page_origin(std::nullopt, "https://tools.example.test").may_start);
}

// The refused combination again, this time through the real program, with its page set and
// configuration on disk.
TEST(PageOrigin, AnHttpsServerRefusesPagesBuiltForPlainHttp) {
  TempDir dir;
  write_file(dir.path() / "pages" / "config.js",
             "window.APP_CONFIG = { productionOrigin: \"http://127.0.0.1:8080\" };\n");
  write_file(dir.path() / "pages" / "index.html", "<!doctype html><title>x</title>\n");
  write_file(dir.path() / "config.json", R"({"public_origin": "https://tools.example.test"})");
  const ProgramResult result = run_program(
      {"serve", "--listen", "127.0.0.1:0", "--data", (dir.path() / "data").string(), "--pages",
       (dir.path() / "pages").string(), "--config", (dir.path() / "config.json").string()});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find("plain HTTP"), std::string::npos) << result.err;
  // The message must also carry the setting with the configured public origin already filled in as
  // its value.
  EXPECT_NE(result.err.find("QUORVEX_PRODUCTION_ORIGIN=https://tools.example.test"),
            std::string::npos);
}

// Both origins are plain http and differ only in the port, 9 against 8080, so the server has to
// come up and merely warn.
TEST(PageOrigin, AnotherOriginIsAWarningOnly) {
  TempDir pages;
  write_file(pages.path() / "config.js",
             "window.APP_CONFIG = { productionOrigin: \"http://127.0.0.1:9\" };\n");
  write_file(pages.path() / "index.html", "<!doctype html><title>x</title>\n");
  TempDir config;
  write_file(config.path() / "config.json", R"({"public_origin": "http://127.0.0.1:8080"})");
  ServerProcess server(
      {}, {"--pages", pages.path().string(), "--config", (config.path() / "config.json").string()});
  // An answer here proves that the mismatch did not stop the start. It also means the server is
  // already running when its stderr file is read below.
  EXPECT_EQ(ApiClient(server.port()).get("/healthz").status, 200);
  std::ifstream err(server.data_dir() / "server-stderr.txt");
  const std::string text((std::istreambuf_iterator<char>(err)), {});
  EXPECT_NE(text.find("warning: the page set was built for http://127.0.0.1:9"), std::string::npos)
      << text;
}

}  // namespace
}  // namespace quorvex::server::testing
