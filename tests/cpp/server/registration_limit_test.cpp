// Registration costs a password hash and a row: one address may create only so
// many accounts an hour (30 by default), even when it sends them all at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/api_client.hpp"
#include "support/server_process.hpp"

namespace quorvex::server::testing {
namespace {

using nlohmann::json;

TEST(RegistrationLimit, OneAddressIsStoppedAfterItsHourlyAllowance) {
  ServerProcess server;
  constexpr int kAttempts = 40;
  std::vector<Answer> answers(kAttempts);
  std::vector<std::thread> threads;
  for (int i = 0; i < kAttempts; ++i) {
    threads.emplace_back([&, i] {
      answers[i] = ApiClient(server.port())
                       .post_json("/api/auth/register",
                                  {{"email", "flood" + std::to_string(i) + "@example.com"},
                                   {"password", "sign up flood " + std::to_string(i)}});
    });
  }
  for (auto& thread : threads) thread.join();

  int created = 0, refused = 0, first_created = -1;
  for (int i = 0; i < kAttempts; ++i) {
    const Answer& answer = answers[i];
    if (answer.status == 200 && ++created == 1) first_created = i;
    if (answer.status == 429) {
      ++refused;
      EXPECT_GT(std::stoi(answer.header("Retry-After")), 0);
      EXPECT_EQ(answer.json()["success"], false);
    }
  }
  EXPECT_EQ(created, 30);
  EXPECT_EQ(refused, kAttempts - 30);
  EXPECT_EQ(query_column(server.database(), "SELECT count(*) FROM users").at(0), "30");

  // Another address is not affected, and log-ins go on at the flooded one.
  const Answer elsewhere = post_from_address(
      "127.0.0.2", server.port(), "/api/auth/register",
      json{{"email", "elsewhere@example.com"}, {"password", "not flooding 1"}}.dump());
  EXPECT_EQ(elsewhere.status, 200) << elsewhere.body;
  // Which 30 of the simultaneous sign-ups got through is up to the scheduler.
  ASSERT_GE(first_created, 0);
  const std::string n = std::to_string(first_created);
  ApiClient api(server.port());
  EXPECT_FALSE(api.log_in("flood" + n + "@example.com", "sign up flood " + n).empty());
}

TEST(RegistrationLimit, BadRequestsDoNotUseTheAllowance) {
  ServerProcess server;
  ApiClient api(server.port());
  for (int i = 0; i < 35; ++i) {
    const Answer answer = api.post_json(
        "/api/auth/register", {{"email", "not an address"}, {"password", "whatever 123"}});
    ASSERT_EQ(answer.status, 400) << answer.body;
  }
  EXPECT_EQ(api.post_json("/api/auth/register",
                          {{"email", "valid@example.com"}, {"password", "valid secret 1"}})
                .status,
            200);
}

}  // namespace
}  // namespace quorvex::server::testing
