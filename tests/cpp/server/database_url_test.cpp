// The database URL as the server names it in its start line and messages:
// never with a password.
#include <gtest/gtest.h>

#include "db/storage.hpp"

namespace quorvex::server::testing {
namespace {

TEST(DatabaseUrl, PasswordsNeverShow) {
  const struct {
    const char* url;
    const char* shown;
  } cases[] = {
      {"postgresql://quorvex@db.internal:5432/quorvex", "postgresql://quorvex@db.internal:5432/quorvex"},
      {"postgresql://quorvex:s3cret@db.internal:5432/quorvex", "postgresql://quorvex@db.internal:5432/quorvex"},
      {"postgresql://db.internal/quorvex?password=s3cret&sslmode=require", "postgresql://db.internal/quorvex"},
      {"postgresql://u:p@host/db?sslmode=require", "postgresql://u@host/db"},
      {"host=db.internal password=s3cret dbname=quorvex", "(a connection string)"},
  };
  for (const auto& c : cases) EXPECT_EQ(url_without_password(c.url), c.shown) << c.url;
}

}  // namespace
}  // namespace quorvex::server::testing
