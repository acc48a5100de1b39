// Many requests at once: every write gets its turn, none fails with
// "database is locked", and uniqueness holds under the race.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/api_client.hpp"
#include "support/server_process.hpp"

namespace quorvex::server::testing {
namespace {

TEST(Concurrency, SimultaneousRegistrationsAllSucceed) {
  ServerProcess server;
  constexpr int kThreads = 24;
  std::vector<Answer> answers(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ApiClient api(server.port());
      answers[i] = api.post_json("/api/auth/register",
                                 {{"email", "user" + std::to_string(i) + "@example.com"},
                                  {"password", "concurrent " + std::to_string(i)}});
    });
  }
  for (auto& thread : threads) thread.join();
  for (const Answer& answer : answers) EXPECT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(query_column(server.database(), "SELECT count(*) FROM users").at(0),
            std::to_string(kThreads));
}

TEST(Concurrency, OnlyOneOfManyRegistrationsOfTheSameEmailWins) {
  ServerProcess server;
  constexpr int kThreads = 12;
  std::atomic<int> created{0}, taken{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ApiClient api(server.port());
      const Answer answer = api.post_json(
          "/api/auth/register", {{"email", i % 2 ? "SAME@example.com" : "same@example.com"},
                                 {"password", "racing for it " + std::to_string(i)}});
      if (answer.status == 200) ++created;
      if (answer.status == 409) ++taken;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(created, 1);
  EXPECT_EQ(taken, kThreads - 1);
}

TEST(Concurrency, ReadsAndWritesWhileTheAdminCommandWrites) {
  ServerProcess server;
  ApiClient setup(server.port());
  const std::string token =
      setup.register_user({{"email", "busy@example.com"}, {"password", "busy account 1"}});
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 8; ++i) {
    clients.emplace_back([&, i] {
      ApiClient api(server.port());
      for (int n = 0; !done; ++n) {
        const Answer me = api.get("/api/auth/me", bearer(token));
        const Answer update = api.post_json(
            "/api/auth/update-profile",
            {{"nickname", "n" + std::to_string(i) + "-" + std::to_string(n)}}, bearer(token));
        if (me.status != 200 || update.status != 200) ++failures;
      }
    });
  }
  for (int i = 0; i < 5; ++i) {
    const ProgramResult granted = server.admin({"grant-member", "busy@example.com", "--days", "1"});
    EXPECT_EQ(granted.exit_status, 0) << granted.err;
  }
  done = true;
  for (auto& client : clients) client.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(setup.get("/api/auth/me", bearer(token)).json()["user"]["is_member"], true);
}

// Every sign-up costs an Argon2id hash; a flood of them waits on its own
// pool, and log-ins and /me keep being answered meanwhile. "Meanwhile" is
// counted against the flood itself rather than in milliseconds, since on a
// busy machine a request's time is mostly its wait for a core: a request
// queued behind the flood comes back only after most of the 32 sign-ups in
// flight have been answered; one with a pool of its own sees about as many
// answered as there are sign-up threads (a few).
TEST(Concurrency, ASignUpFloodDoesNotStarveLogInsOrTheRest) {
  ServerProcess server;
  ApiClient setup(server.port());
  const std::string token =
      setup.register_user({{"email", "steady@example.com"}, {"password", "steady account 1"}});
  constexpr int kFloodClients = 32;
  std::atomic<bool> done{false};
  std::atomic<int> sign_ups_answered{0};
  std::vector<std::thread> flood;
  for (int i = 0; i < kFloodClients; ++i) {
    flood.emplace_back([&, i] {
      // From many addresses, so that only the hashing itself is in the way.
      const std::string source = "127.0.1." + std::to_string(10 + i);
      for (int n = 0; !done && n < 10; ++n) {
        post_from_address(source, server.port(), "/api/auth/register",
                          R"({"email":"flood)" + std::to_string(i) + "-" + std::to_string(n) +
                              R"(@example.com","password":"flood pass 1"})");
        ++sign_ups_answered;
      }
    });
  }
  // Measured once the flood is under way: its first accounts exist.
  while (std::stoi(query_column(server.database(), "SELECT count(*) FROM users").at(0)) < 5) {
    std::this_thread::yield();
  }
  const auto sign_ups_answered_during = [&](const auto& request) {
    const int before = sign_ups_answered;
    request();
    return sign_ups_answered - before;
  };
  ApiClient api(server.port());
  for (int i = 0; i < 5; ++i) {
    int me_status = 0;
    const int during_me = sign_ups_answered_during(
        [&] { me_status = api.get("/api/auth/me", bearer(token)).status; });
    EXPECT_EQ(me_status, 200);
    EXPECT_LT(during_me, kFloodClients / 2) << "/me waited behind the sign-ups";

    std::string session;
    const int during_login = sign_ups_answered_during(
        [&] { session = api.log_in("steady@example.com", "steady account 1"); });
    EXPECT_FALSE(session.empty());
    EXPECT_LT(during_login, kFloodClients / 2) << "the log-in waited behind the sign-ups";
  }
  done = true;
  for (auto& thread : flood) thread.join();
}

}  // namespace
}  // namespace quorvex::server::testing
