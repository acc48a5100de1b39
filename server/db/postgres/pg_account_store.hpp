// The account store on a shared PostgreSQL database: several servers may use
// it at once, so uniqueness rests on the table's own constraints.
#pragma once

#include "db/account_store.hpp"
#include "db/postgres/pg_database.hpp"

namespace quorvex::server {

// The one data member is the pool, so the object itself keeps no account data between calls and
// has nothing to refresh when another server changes a row.
class PgAccountStore final : public AccountStore {
 public:
  // A PgDatabase has connected and migrated its schema by the time its constructor returns, so a
  // store is built on tables already brought up to date.
  explicit PgAccountStore(PgDatabase& database);

  CreateUserResult create_user(const NewUser& user, std::int64_t now,
                               const FirstSession& session) override;
  std::optional<UserRecord> find_by_id(std::int64_t id) override;
  std::optional<UserRecord> find_by_email(const std::string& email) override;
  std::optional<UserRecord> find_by_username(const std::string& username) override;
  // Returns a list where the lookups by id, email and username give at most one record, so a
  // caller must be ready for none, one or several accounts with the same number.
  std::vector<UserRecord> find_by_phone(const std::string& phone) override;
  std::vector<UserRecord> list_users() override;

  bool start_session(std::int64_t user_id, const std::string& verified_hash,
                     const std::string& token_hash, std::int64_t now,
                     std::int64_t expires_at) override;
  std::optional<UserRecord> find_session_user(const std::string& token_hash,
                                              std::int64_t now) override;
  std::optional<std::int64_t> end_session(const std::string& token_hash) override;

  std::optional<UserRecord> update_profile(std::int64_t user_id,
                                           const ProfileChange& change) override;

  void add_password_reset(std::int64_t user_id, const std::string& token_hash, std::int64_t now,
                          std::int64_t expires_at) override;
  std::optional<std::int64_t> find_password_reset(const std::string& token_hash,
                                                  std::int64_t now) override;
  bool complete_password_reset(const std::string& token_hash, const std::string& password_hash,
                               std::int64_t now) override;

  std::optional<UserRecord> set_member_until(const std::string& email,
                                             std::optional<std::int64_t> until) override;
  void remove_expired(std::int64_t now) override;

 private:
  // Borrowed, not owned: the PgDatabase has to outlive this store.
  PgDatabase& database_;
};

}  // namespace quorvex::server
