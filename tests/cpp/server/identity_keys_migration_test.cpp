// A database written before names were compared after Unicode folding gets its
// keys recomputed once; two old accounts that now share a key keep apart.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "db/database.hpp"
#include "db/sqlite_account_store.hpp"
#include "support/api_client.hpp"
#include "support/server_process.hpp"

namespace quorvex::server::testing {
namespace {

void run_sql(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int status = sqlite3_exec(db, sql, nullptr, nullptr, &error);
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(status, SQLITE_OK) << message;
}

TEST(IdentityKeysMigration, OldKeysAreRefoldedOnce) {
  TempDir dir;
  const auto file = dir.path() / "quorvex.db";
  { Database fresh(file); }  // today's schema...
  // ... turned back into a version-1 database with ASCII-lower-cased keys.
  run_sql(file,
          "INSERT INTO users (email, email_key, username, username_key, password_hash, created_at)"
          " VALUES ('\xC3\x84"
          "bc@example.com', '\xC3\x84"
          "bc@example.com', 'Full', 'full', 'h', 1),"
          " ('\xC3\xA4"
          "bc@example.com', '\xC3\xA4"
          "bc@example.com', NULL, NULL, 'h', 2),"
          " ('kelvin@example.com', 'kelvin@example.com', '\xE2\x84\xAA"
          "elvin', '\xE2\x84\xAA"
          "elvin', 'h', 3);"
          "PRAGMA user_version = 1;");

  Database migrated(file);
  SqliteAccountStore store(migrated);
  // The Kelvin sign now meets the letter K.
  const auto kelvin = store.find_by_username("kelvin");
  ASSERT_TRUE(kelvin);
  EXPECT_EQ(kelvin->email, "kelvin@example.com");
  EXPECT_EQ(*kelvin->username,
            "\xE2\x84\xAA"
            "elvin");  // as typed
  // Both old look-alike accounts are still there, each with its own key.
  EXPECT_EQ(query_column(file, "SELECT count(DISTINCT email_key) FROM users").at(0), "3");
  EXPECT_EQ(query_column(file, "PRAGMA user_version").at(0), "2");
  const auto found = store.find_by_email(
      "\xC3\xA4"
      "bc@example.com");
  ASSERT_TRUE(found);
}

}  // namespace
}  // namespace quorvex::server::testing
