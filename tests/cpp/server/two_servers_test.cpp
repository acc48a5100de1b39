// Two quorvex-server processes on one PostgreSQL database behave as one
// server: a session made on one works on the other, a log-out on one ends it
// on both, limits count across both, they migrate once when started together,
// and one of them dying mid-write loses nothing the other acknowledged.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "support/api_client.hpp"
#include "support/server_process.hpp"
#include "support/test_postgres.hpp"

namespace quorvex::server::testing {
namespace {

using nlohmann::json;

struct TwoServers {
  std::string url = TestPostgres::shared().create_database();
  std::map<std::string, std::string> more;
  std::unique_ptr<ServerProcess> a, b;

  // Started at the same moment, so that both try to migrate the empty database.
  explicit TwoServers(std::map<std::string, std::string> more_environment = {})
      : more(std::move(more_environment)) {
    std::thread start_a([&] { a = std::make_unique<ServerProcess>(environment()); });
    std::thread start_b([&] { b = std::make_unique<ServerProcess>(environment()); });
    start_a.join();
    start_b.join();
  }
  std::map<std::string, std::string> environment() const {
    auto environment = more;
    environment["QUORVEX_DATABASE_URL"] = url;
    return environment;
  }
  std::size_t count(const std::string& sql) const {
    return std::stoul(query_postgres(url, sql).at(0));
  }
};

Answer log_in(ApiClient& api, const std::string& identifier, const std::string& password) {
  return api.post_json("/api/auth/login", {{"identifier", identifier}, {"password", password}});
}

TEST(TwoServers, StartedTogetherTheyMigrateOnce) {
  TwoServers servers;
  ASSERT_TRUE(servers.a && servers.b);
  const std::size_t versions = servers.count("SELECT count(*) FROM quorvex_schema");
  EXPECT_GE(versions, 2u);
  EXPECT_EQ(servers.count("SELECT count(DISTINCT version) FROM quorvex_schema"), versions);
  EXPECT_NE(servers.a->start_line().find("records in PostgreSQL at"), std::string::npos);
  EXPECT_EQ(servers.a->start_line().find("password"), std::string::npos);
}

TEST(TwoServers, ASessionFromOneWorksOnTheOtherAndALogOutEndsItOnBoth) {
  TwoServers servers;
  ApiClient a(servers.a->port()), b(servers.b->port());
  a.register_user({{"email", "roaming@example.com"}, {"password", "two servers 1"}});
  const std::string token = b.log_in("roaming@example.com", "two servers 1");
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(a.get("/api/auth/me", bearer(token)).status, 200);
  EXPECT_EQ(b.get("/api/auth/me", bearer(token)).status, 200);

  ASSERT_EQ(a.post("/api/auth/logout", "", bearer(token)).status, 200);
  EXPECT_EQ(b.get("/api/auth/me", bearer(token)).status, 401);
  EXPECT_EQ(a.get("/api/auth/me", bearer(token)).status, 401);
}

TEST(TwoServers, GuessingIsCountedAcrossBoth) {
  TwoServers servers;
  ApiClient a(servers.a->port()), b(servers.b->port());
  a.register_user({{"email", "guarded@example.com"}, {"password", "the real secret 1"}});
  int refused_at = -1;
  for (int attempt = 1; attempt <= 12 && refused_at < 0; ++attempt) {
    ApiClient& api = attempt % 2 ? a : b;  // spread over both servers
    const Answer answer = log_in(api, "guarded@example.com", "guess " + std::to_string(attempt));
    if (answer.status == 429) refused_at = attempt;
  }
  // As on one server: five free failures, the sixth earns a wait, the seventh
  // guess is refused. Counted apart, the two would let twelve through.
  EXPECT_EQ(refused_at, 7);
  EXPECT_EQ(log_in(b, "guarded@example.com", "the real secret 1").status, 429);
}

TEST(TwoServers, TheRegistrationAllowanceIsCountedAcrossBoth) {
  TwoServers servers;
  ApiClient a(servers.a->port()), b(servers.b->port());
  int created = 0, refused = 0;
  for (int i = 0; i < 34; ++i) {
    ApiClient& api = i % 2 ? a : b;
    const Answer answer =
        api.post_json("/api/auth/register", {{"email", "both" + std::to_string(i) + "@example.com"},
                                             {"password", "allowance " + std::to_string(i)}});
    if (answer.status == 200) ++created;
    if (answer.status == 429) ++refused;
  }
  EXPECT_EQ(created, 30);
  EXPECT_EQ(refused, 4);
}

TEST(TwoServers, TheAiRateLimitIsCountedAcrossBoth) {
  // A provider that refuses connections: each request is counted, then fails fast.
  int closed_port = 0;
  {
    ServerProcess gone;
    closed_port = gone.port();
  }
  TwoServers servers(
      {{"QUORVEX_TRIAL_MEMBERSHIP", "1"},
       {"QUORVEX_DEEPSEEK_BASE_URL", "http://127.0.0.1:" + std::to_string(closed_port)},
       {"QUORVEX_DEEPSEEK_API_KEY", "test-key"}});
  ApiClient a(servers.a->port()), b(servers.b->port());
  const std::string token =
      a.register_user({{"email", "chatty@example.com"}, {"password", "rate limited 1"}});
  const std::string body = json{
      {"type", "deepseek"},
      {"model", "deepseek-chat"},
      {"messages", {{{"role", "user"}, {"content", "你好"}}}},
      {"stream", false}}.dump();
  int limited_at = -1;
  std::string retry_after;
  for (int request = 1; request <= 60 && limited_at < 0; ++request) {
    ApiClient& api = request % 2 ? a : b;
    const Answer answer = api.post("/api/proxy", body, bearer(token));
    ASSERT_NE(answer.status, 401) << answer.body;
    ASSERT_NE(answer.status, 402) << answer.body;
    if (answer.status == 429) {
      limited_at = request;
      retry_after = answer.header("Retry-After");
    }
  }
  // One bucket of forty per user, whichever server takes them; apart, eighty.
  EXPECT_EQ(limited_at, 41);
  // It refills one request every three seconds (twenty a minute).
  ASSERT_FALSE(retry_after.empty());
  EXPECT_LE(std::stoi(retry_after), 3);
}

TEST(TwoServers, OneKilledDuringRegistrationsLosesNothingAcknowledged) {
  TwoServers servers;
  const int port_a = servers.a->port(), port_b = servers.b->port();
  constexpr int kClients = 6;
  std::atomic<bool> killed{false};
  std::atomic<int> answered_after_kill{0};
  std::vector<std::vector<std::string>> acknowledged(kClients);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      // Each client its own address: the allowance per address is not what is tested here.
      const std::string source = "127.0.0." + std::to_string(10 + c);
      for (int n = 0; n < 12; ++n) {
        const std::string email =
            "crash" + std::to_string(c) + "-" + std::to_string(n) + "@example.com";
        const int port = (n % 2 && !killed) ? port_a : port_b;
        Answer answer;
        try {
          answer = post_from_address(source, port, "/api/auth/register",
                                     json{{"email", email}, {"password", "crash test 1"}}.dump());
        } catch (const std::runtime_error&) {
          continue;  // the killed server: nothing was acknowledged
        }
        if (answer.status == 200) {
          acknowledged[c].push_back(email);
          if (killed && port == port_b) ++answered_after_kill;
        }
      }
    });
  }
  // Killed while the registrations are under way.
  while (servers.count("SELECT count(*) FROM users") < 12) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  servers.a->kill_now();
  killed = true;
  for (auto& client : clients) client.join();

  EXPECT_GT(answered_after_kill, 0) << "the other server kept serving";
  std::set<std::string> stored;
  for (const std::string& email : query_postgres(servers.url, "SELECT email FROM users")) {
    stored.insert(email);
  }
  for (const auto& emails : acknowledged) {
    for (const std::string& email : emails) EXPECT_EQ(stored.count(email), 1u) << email;
  }
  // Consistent: an account and the session its registration made are stored
  // together, so even a sign-up cut off by the kill left no account without one.
  EXPECT_EQ(servers.count("SELECT count(*) FROM users u WHERE NOT EXISTS "
                          "(SELECT 1 FROM sessions s WHERE s.user_id = u.id)"),
            0u);
  EXPECT_EQ(servers.count("SELECT count(*) FROM users WHERE password_hash NOT LIKE '$argon2id$%'"),
            0u);
  // An acknowledged account logs in on the survivor (which sign-ups got through
  // under the hashing limits is up to the scheduler).
  const auto some = std::find_if(acknowledged.begin(), acknowledged.end(),
                                 [](const auto& emails) { return !emails.empty(); });
  ASSERT_NE(some, acknowledged.end());
  ApiClient b(port_b);
  EXPECT_FALSE(b.log_in(some->front(), "crash test 1").empty());
}

}  // namespace
}  // namespace quorvex::server::testing
