// Many people behind one address (an office, a reverse proxy without
// trust_forwarded_for): one guesser there slows guessing down for everyone, but
// never refuses a correct password for an account that has no failures of its own.
#include <gtest/gtest.h>

#include "support/api_client.hpp"
#include "support/server_process.hpp"

namespace quorvex::server::testing {
namespace {

using nlohmann::json;

Answer log_in(ApiClient& api, const std::string& identifier, const std::string& password) {
  return api.post_json("/api/auth/login", {{"identifier", identifier}, {"password", password}});
}

// Wrong guesses at ever new accounts from this address until the address is throttled.
void spray_until_address_is_throttled(ApiClient& api) {
  for (int attempt = 1; attempt <= 80; ++attempt) {
    const Answer answer =
        log_in(api, "sprayed" + std::to_string(attempt) + "@example.com", "guess 123456");
    if (answer.status == 429) return;
    ASSERT_EQ(answer.status, 401) << answer.body;
  }
  FAIL() << "the address was never throttled";
}

TEST(SharedAddressLogin, ACorrectPasswordOfAnAccountWithoutFailuresIsAccepted) {
  ServerProcess server;
  ApiClient api(server.port());
  api.register_user({{"email", "colleague@example.com"}, {"password", "colleague secret 1"}});
  api.register_user({{"email", "clumsy@example.com"}, {"password", "clumsy secret 1"}});
  spray_until_address_is_throttled(api);

  // Still throttled for guessers: a wrong password of a fresh account is refused as such.
  const Answer wrong = log_in(api, "clumsy@example.com", "not it at all");
  EXPECT_EQ(wrong.status, 429) << wrong.body;
  EXPECT_GT(std::stoi(wrong.header("Retry-After")), 0);
  // ... and that account now has a failure of its own: it waits with the address.
  EXPECT_EQ(log_in(api, "clumsy@example.com", "clumsy secret 1").status, 429);

  // A colleague at the same address who never mistyped gets in.
  const Answer colleague = log_in(api, "colleague@example.com", "colleague secret 1");
  EXPECT_EQ(colleague.status, 200) << colleague.body;
  EXPECT_TRUE(colleague.json()["user"]["token"].is_string());
}

}  // namespace
}  // namespace quorvex::server::testing
