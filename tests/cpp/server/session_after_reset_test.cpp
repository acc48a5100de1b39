// A log-in checks the password against the account's hash, then stores its
// session: a password reset that runs in between must still end that session.
// The store starts a session only while the hash it was given is still the
// account's, in the same transaction, on SQLite and on PostgreSQL alike.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "db/database.hpp"
#include "db/postgres/pg_account_store.hpp"
#include "db/postgres/pg_database.hpp"
#include "db/sqlite_account_store.hpp"
#include "support/temp_dir.hpp"
#include "support/test_postgres.hpp"

namespace quorvex::server::testing {
namespace {

using quorvex::testing::TempDir;

// Runs the account store through a log-in that overlaps a password reset, once in a fixed order
// and once with threads racing. Each test gets a fresh backend from open_backend, holding one user
// with "old-hash" and one pending reset token. Log-ins are played by start_session with the hash
// they would have checked, and find_session_user then tells whether the session exists. Times are
// passed in as numbers based on kNow, so the results do not depend on the clock.
constexpr std::int64_t kNow = 1'800'000'000;

// One store with what it stands on.
struct Backend {
  // Members are destroyed in reverse order: the store goes before the database it was built on,
  // and the SQLite database before the directory with its file.
  std::unique_ptr<TempDir> dir;
  std::unique_ptr<Database> sqlite;
  std::unique_ptr<PgDatabase> postgres;
  std::unique_ptr<AccountStore> store;
};

// Any kind but "sqlite" opens PostgreSQL. Returning the struct is fine for the store, since the
// database it was given stays at the same heap address.
Backend open_backend(const std::string& kind) {
  Backend backend;
  if (kind == "sqlite") {
    backend.dir = std::make_unique<TempDir>();
    backend.sqlite = std::make_unique<Database>(backend.dir->path() / "quorvex.db");
    backend.store = std::make_unique<SqliteAccountStore>(*backend.sqlite);
  } else {
    backend.postgres = std::make_unique<PgDatabase>(TestPostgres::shared().create_database());
    backend.store = std::make_unique<PgAccountStore>(*backend.postgres);
  }
  return backend;
}

class SessionAfterReset : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    backend_ = open_backend(GetParam());
    const CreateUserResult created = store().create_user(
        {"reset@example.com", std::nullopt, std::nullopt, std::nullopt, "old-hash", std::nullopt},
        kNow, {std::string(32, 'f'), kNow + 3600});
    // A fatal failure here keeps the test body from running with a user that does not exist.
    ASSERT_EQ(created.outcome, CreateUserOutcome::created);
    user_ = created.user_id;
    store().add_password_reset(user_, std::string(32, 'r'), kNow, kNow + 3600);
  }
  AccountStore& store() { return *backend_.store; }
  static std::string session_token(int n) {
    // The number overwrites the front of 32 letters, so the length stays 32: 3 gives "3" and 31
    // times "s", 1524 gives "1524" and 28 times "s".
    std::string token(32, 's');
    token.replace(0, std::to_string(n).size(), std::to_string(n));
    return token;
  }

  Backend backend_;
  std::int64_t user_ = 0;
};

TEST_P(SessionAfterReset, ASessionForTheOldHashIsRefusedOnceTheHashChanged) {
  ASSERT_TRUE(store().start_session(user_, "old-hash", session_token(1), kNow, kNow + 3600));
  ASSERT_TRUE(store().complete_password_reset(std::string(32, 'r'), "new-hash", kNow));
  EXPECT_FALSE(store().find_session_user(session_token(1), kNow));  // ended by the reset
  EXPECT_FALSE(store().start_session(user_, "old-hash", session_token(2), kNow, kNow + 3600));
  EXPECT_FALSE(store().find_session_user(session_token(2), kNow));
  // The same user with the current hash gets in, so the refusal above came from the hash.
  EXPECT_TRUE(store().start_session(user_, "new-hash", session_token(3), kNow, kNow + 3600));
  EXPECT_TRUE(store().find_session_user(session_token(3), kNow));
}

TEST_P(SessionAfterReset, LogInsRacingAResetKeepNoSession) {
  std::atomic<bool> go{false};
  std::vector<std::thread> log_ins;
  for (int t = 0; t < 6; ++t) {
    log_ins.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int n = 0; n < 25; ++n) {
        // Threads use separate number ranges, 1000 to 1024 for the first and 1500 to 1524 for the
        // last. The result is ignored because both are valid: true before the reset, false after
        // it.
        store().start_session(user_, "old-hash", session_token(1000 + t * 100 + n), kNow,
                              kNow + 3600);
      }
    });
  }
  go = true;
  ASSERT_TRUE(store().complete_password_reset(std::string(32, 'r'), "new-hash", kNow));
  // Once all threads are joined no log-in can add a session, so the lookups below see the final
  // state.
  for (std::thread& log_in : log_ins) log_in.join();
  for (int t = 0; t < 6; ++t) {
    for (int n = 0; n < 25; ++n) {
      EXPECT_FALSE(store().find_session_user(session_token(1000 + t * 100 + n), kNow))
          << "a session with the old password outlived the reset";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, SessionAfterReset,
                         ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace quorvex::server::testing
