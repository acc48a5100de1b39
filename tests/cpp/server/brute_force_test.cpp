// Guessing passwords gets slower and then refused, per account and address,
// without letting the guesser lock the owner out from elsewhere.
#include <gtest/gtest.h>

#include "support/api_client.hpp"
#include "support/server_process.hpp"

namespace quorvex::server::testing {
namespace {

using nlohmann::json;

std::string login_body(const std::string& identifier, const std::string& password) {
  return json{{"identifier", identifier}, {"password", password}}.dump();
}

// Wrong passwords from one address until the server refuses to check more.
int wrong_guesses_until_refused(ApiClient& api, const std::string& identifier, Answer& refusal) {
  for (int attempt = 1; attempt <= 40; ++attempt) {
    const Answer answer = api.post(
        "/api/auth/login", login_body(identifier, "wrong guess " + std::to_string(attempt)));
    if (answer.status == 429) {
      refusal = answer;
      return attempt;
    }
    EXPECT_EQ(answer.status, 401) << answer.body;
  }
  return -1;
}

TEST(BruteForce, GuessingIsRefusedAfterAFewFailures) {
  ServerProcess server;
  ApiClient api(server.port());
  api.register_user({{"email", "target@example.com"}, {"password", "the real secret 1"}});

  Answer refusal;
  const int refused_at = wrong_guesses_until_refused(api, "target@example.com", refusal);
  ASSERT_GT(refused_at, 3) << "a few mistakes must be allowed";
  ASSERT_LT(refused_at, 10);
  EXPECT_EQ(refusal.json()["success"], false);
  EXPECT_FALSE(refusal.json()["error"].get<std::string>().empty());
  EXPECT_GT(std::stoi(refusal.header("Retry-After")), 0);

  // While refused, even the right password is not checked from this address.
  EXPECT_EQ(
      api.post("/api/auth/login", login_body("target@example.com", "the real secret 1")).status,
      429);

  // The owner, from another address, logs in as usual.
  const Answer owner = post_from_address("127.0.0.2", server.port(), "/api/auth/login",
                                         login_body("target@example.com", "the real secret 1"));
  EXPECT_EQ(owner.status, 200) << owner.body;
  EXPECT_TRUE(json::parse(owner.body)["user"]["token"].is_string());
}

TEST(BruteForce, UnknownAccountsAreThrottledTheSameWay) {
  ServerProcess server;
  ApiClient api(server.port());
  api.register_user({{"email", "known@example.com"}, {"password", "the real secret 1"}});
  Answer known_refusal, unknown_refusal;
  const int known = wrong_guesses_until_refused(api, "known@example.com", known_refusal);
  const int unknown = wrong_guesses_until_refused(api, "ghost@example.com", unknown_refusal);
  EXPECT_EQ(known, unknown);
}

TEST(BruteForce, SprayingManyAccountsFromOneAddressIsRefused) {
  ServerProcess server;
  ApiClient api(server.port());
  int refused_at = -1;
  for (int attempt = 1; attempt <= 60 && refused_at < 0; ++attempt) {
    // A different account every time: only the per-address limit can stop this.
    const Answer answer =
        api.post("/api/auth/login",
                 login_body("user" + std::to_string(attempt) + "@example.com", "guess 123456"));
    if (answer.status == 429) refused_at = attempt;
  }
  EXPECT_GT(refused_at, 10);
  // Another address is not affected.
  EXPECT_EQ(post_from_address("127.0.0.3", server.port(), "/api/auth/login",
                              login_body("user1@example.com", "guess 123456"))
                .status,
            401);
}

TEST(BruteForce, ResetRequestsAreLimited) {
  ServerProcess server;
  ApiClient api(server.port());
  api.register_user({{"email", "mailbox@example.com"}, {"password", "the real secret 1"}});
  int refused_at = -1;
  for (int attempt = 1; attempt <= 20 && refused_at < 0; ++attempt) {
    const Answer answer =
        api.post_json("/api/auth/forgot-password", {{"identifier", "mailbox@example.com"}});
    if (answer.status == 429) refused_at = attempt;
  }
  ASSERT_GT(refused_at, 1);
  // No more mails than answered requests: the refused ones sent none. The
  // answered ones write theirs just after answering, so wait for them.
  const auto answered = static_cast<std::size_t>(refused_at - 1);
  EXPECT_EQ(read_outbox(server.outbox(), answered).size(), answered);
}

}  // namespace
}  // namespace quorvex::server::testing
