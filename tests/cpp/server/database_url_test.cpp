// The database URL as the server names it in its start line and messages:
// never with a password; an unreachable database ends the start with one line.
#include <gtest/gtest.h>

#include "db/storage.hpp"
#include "support/server_process.hpp"

namespace quorvex::server::testing {
namespace {

TEST(DatabaseUrl, PasswordsNeverShow) {
  const struct {
    const char* url;
    const char* shown;
  } cases[] = {
      {"postgresql://quorvex@db.internal:5432/quorvex",
       "postgresql://quorvex@db.internal:5432/quorvex"},
      {"postgresql://quorvex:s3cret@db.internal:5432/quorvex",
       "postgresql://quorvex@db.internal:5432/quorvex"},
      {"postgresql://db.internal/quorvex?password=s3cret&sslmode=require",
       "postgresql://db.internal/quorvex"},
      {"postgresql://u:p@host/db?sslmode=require", "postgresql://u@host/db"},
      {"host=db.internal password=s3cret dbname=quorvex", "(a connection string)"},
  };
  for (const auto& c : cases) EXPECT_EQ(url_without_password(c.url), c.shown) << c.url;
}

TEST(DatabaseUrl, AnUnreachableDatabaseStopsTheStartWithOneLine) {
  TempDir data;
  const ProgramResult result =
      run_program({"serve", "--listen", "127.0.0.1:0", "--data", data.path().string()},
                  {{"QUORVEX_DATABASE_URL", "postgresql://someone:s3cretpw@127.0.0.1:1/none"}});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find("cannot connect to PostgreSQL"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("s3cretpw"), std::string::npos);
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
}

}  // namespace
}  // namespace quorvex::server::testing
