// The PostgreSQL server restarts under a running quorvex-server: the pooled
// connections all break, and the next requests are answered as if nothing
// happened (a statement that failed on a dead connection before doing
// anything runs again on a new one). While it is away, /readyz says so.
#include <gtest/gtest.h>

#include "support/api_client.hpp"
#include "support/raw_http.hpp"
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

// While the database is away every route that needs it answers 503 (the
// caller may try again), and the failures give their connection places back:
// more of them than one address may hold at once still leave it served.
TEST(DatabaseRestart, EveryRouteAnswers503WhileTheDatabaseIsAway) {
  TestPostgres postgres;
  ServerProcess server({{"QUORVEX_DATABASE_URL", postgres.create_database()}});
  ApiClient api(server.port());
  const std::string token =
      api.register_user({{"email", "away@example.com"}, {"password", "the database left 1"}});
  postgres.stop();

  const Answer me = api.get("/api/auth/me", bearer(token));
  EXPECT_EQ(me.status, 503) << me.body;
  EXPECT_FALSE(me.header("Retry-After").empty());
  const Answer log_in = api.post_json(
      "/api/auth/login", {{"identifier", "away@example.com"}, {"password", "the database left 1"}});
  EXPECT_EQ(log_in.status, 503) << log_in.body;
  const Answer register_another = api.post_json(
      "/api/auth/register", {{"email", "new@example.com"}, {"password", "pass word 12"}});
  EXPECT_EQ(register_another.status, 503) << register_another.body;

  // The AI routes admit their caller before the body: that admission fails now.
  const std::string chat = R"({"provider":"deepseek","messages":[{"role":"user","content":"hi"}]})";
  for (int i = 0; i < 300; ++i) {
    const char* path = i % 2 == 0 ? "/api/proxy" : "/api/asr";
    RawConnection connection(server.port());
    ASSERT_TRUE(connection.send(std::string("POST ") + path +
                                " HTTP/1.1\r\nHost: x\r\n"
                                "Authorization: Bearer " +
                                token +
                                "\r\n"
                                "Content-Type: application/json\r\nContent-Length: " +
                                std::to_string(chat.size()) + "\r\n\r\n" + chat));
    const auto answer = connection.read_answer(10s);
    ASSERT_TRUE(answer.has_value()) << path << ", request " << i;
    ASSERT_EQ(answer->status, 503) << path << ": " << answer->body;
  }

  postgres.start();
  EXPECT_FALSE(api.log_in("away@example.com", "the database left 1").empty());
  EXPECT_EQ(api.get("/api/auth/me", bearer(token)).status, 200);
}

}  // namespace
}  // namespace quorvex::server::testing
