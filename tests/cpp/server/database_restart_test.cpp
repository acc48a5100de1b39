// The PostgreSQL server restarts under a running quorvex-server: the pooled
// connections all break, and the next requests are answered as if nothing
// happened (a statement that failed on a dead connection before doing
// anything runs again on a new one). While it is away, /readyz says so.
#include <gtest/gtest.h>

#include "support/api_client.hpp"
#include "support/server_process.hpp"
#include "support/test_postgres.hpp"

namespace quorvex::server::testing {
namespace {

TEST(DatabaseRestart, RequestsAfterARestartOfPostgreSqlAreServed) {
  TestPostgres postgres;  // its own cluster: the shared one keeps running
  ServerProcess server({{"QUORVEX_DATABASE_URL", postgres.create_database()}});
  ApiClient api(server.port());
  const std::string token =
      api.register_user({{"email", "steady@example.com"}, {"password", "restarts happen 1"}});
  // Several pooled connections are open and idle.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(api.get("/api/auth/me", bearer(token)).status, 200);

  postgres.restart();
  for (int i = 0; i < 4; ++i) {
    const Answer me = api.get("/api/auth/me", bearer(token));
    EXPECT_EQ(me.status, 200) << me.body;
  }
  EXPECT_FALSE(api.log_in("steady@example.com", "restarts happen 1").empty());
}

// A load balancer asks /readyz whether to send a server requests: not while
// its database is away, and again once it is back.
TEST(DatabaseRestart, ReadinessFollowsTheDatabase) {
  TestPostgres postgres;
  ServerProcess server({{"QUORVEX_DATABASE_URL", postgres.create_database()}});
  ApiClient api(server.port());
  EXPECT_EQ(api.get("/readyz").status, 200);

  postgres.stop();
  const Answer away = api.get("/readyz");
  EXPECT_EQ(away.status, 503);
  EXPECT_EQ(away.body, "the database does not answer\n");
  EXPECT_EQ(api.get("/healthz").status, 200);  // the process itself is fine

  postgres.start();
  const Answer back = api.get("/readyz");
  EXPECT_EQ(back.status, 200) << back.body;
}

}  // namespace
}  // namespace quorvex::server::testing
