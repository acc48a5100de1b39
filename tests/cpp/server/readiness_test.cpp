// /readyz tells a load balancer whether this server can do its work: not when
// its database answers reads but refuses every write (a read-only file, a
// standby PostgreSQL), where every log-in and sign-up would fail.
#include <gtest/gtest.h>

#include <fstream>

#include "support/api_client.hpp"
#include "support/server_process.hpp"
#include "support/test_postgres.hpp"

namespace quorvex::server::testing {
namespace {

// Marks the SQLite file as written by a newer SQLite (file format write
// version 3): SQLite then opens it for reading only, as it would a file on a
// read-only mount, which the tests (run as root) cannot make otherwise.
void make_read_only(const std::filesystem::path& database) {
  std::fstream file(database, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(18);
  file.put(3);
}

TEST(Readiness, AReadOnlySqliteDatabaseIsNotReady) {
  if (postgres_backend_requested()) GTEST_SKIP() << "about the SQLite file";
  ServerProcess server;
  ApiClient api(server.port());
  EXPECT_EQ(api.get("/readyz").status, 200);
  const std::filesystem::path database = server.database();
  // Stopped cleanly, so that the write-ahead log is folded into the file.
  ASSERT_TRUE(server.terminate_within(std::chrono::seconds(10)));
  make_read_only(database);
  server.restart({});
  ApiClient again(server.port());
  const Answer ready = again.get("/readyz");
  EXPECT_EQ(ready.status, 503);
  EXPECT_EQ(ready.body, "the database cannot be written\n");
  EXPECT_NE(again
                .post_json("/api/auth/register",
                           {{"email", "ro@example.com"}, {"password", "cannot be kept 1"}})
                .status,
            200);
}

TEST(Readiness, AReadOnlyPostgreSqlDatabaseIsNotReady) {
  TestPostgres postgres;
  const std::string url = postgres.create_database();
  ServerProcess server({{"QUORVEX_DATABASE_URL", url}});
  ApiClient api(server.port());
  EXPECT_EQ(api.get("/readyz").status, 200);

  const std::string name = url.substr(url.rfind('/') + 1);
  query_postgres(url, "ALTER DATABASE \"" + name + "\" SET default_transaction_read_only = on");
  postgres.restart();  // every connection opens anew, read-only
  const Answer ready = api.get("/readyz");
  EXPECT_EQ(ready.status, 503);
  EXPECT_EQ(ready.body, "the database cannot be written\n");
  EXPECT_EQ(api.get("/healthz").status, 200);
}

}  // namespace
}  // namespace quorvex::server::testing
