// Where accounts, sessions and password-reset tokens are kept. The account
// service speaks only to this interface; SQLite is the embedded implementation,
// a PostgreSQL one can stand beside it for deployments on several machines.
// Times are Unix seconds. Token hashes are the SHA-256 of the token (32 bytes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/identity_text.hpp"

namespace quorvex::server {

struct UserRecord {
  std::int64_t id = 0;
  std::string email;
  std::optional<std::string> username;
  std::optional<std::string> nickname;
  std::optional<std::string> phone;
  std::optional<std::string> photo;
  std::string password_hash;
  std::int64_t created_at = 0;
  std::optional<std::int64_t> last_login_at;
  std::optional<std::int64_t> member_until;  // membership is active while this lies ahead
};

struct NewUser {
  std::string email;
  std::optional<std::string> username;
  std::optional<std::string> nickname;
  std::optional<std::string> phone;
  std::string password_hash;
  std::optional<std::int64_t> member_until;
};

// The session a registration logs its new account in with.
struct FirstSession {
  std::string token_hash;
  std::int64_t expires_at = 0;
};

enum class CreateUserOutcome { created, email_taken, username_taken };

struct CreateUserResult {
  CreateUserOutcome outcome = CreateUserOutcome::created;
  std::int64_t user_id = 0;
};

struct ProfileChange {
  std::optional<std::string> nickname;  // set: store this value
  std::optional<std::string> phone;
  bool change_nickname = false;
  bool change_phone = false;
};

class AccountStore {
 public:
  virtual ~AccountStore() = default;

  // E-mail and user name are unique by their identity_key. The account and
  // its first session are stored in one transaction: a server that dies in
  // between leaves neither.
  virtual CreateUserResult create_user(const NewUser& user, std::int64_t now,
                                       const FirstSession& session) = 0;
  virtual std::optional<UserRecord> find_by_id(std::int64_t id) = 0;
  virtual std::optional<UserRecord> find_by_email(const std::string& email) = 0;
  virtual std::optional<UserRecord> find_by_username(const std::string& username) = 0;
  virtual std::vector<UserRecord> find_by_phone(const std::string& phone) = 0;
  virtual std::vector<UserRecord> list_users() = 0;

  // Records a log-in: stores the new session and the log-in time, in one
  // transaction and only while the account's password hash is still
  // `verified_hash` (the one the password was checked against). False, and
  // nothing stored, when the password changed meanwhile (a reset that ran
  // between the check and now has ended every session, this one included).
  virtual bool start_session(std::int64_t user_id, const std::string& verified_hash,
                             const std::string& token_hash, std::int64_t now,
                             std::int64_t expires_at) = 0;
  // The user of an unexpired session.
  virtual std::optional<UserRecord> find_session_user(const std::string& token_hash,
                                                      std::int64_t now) = 0;
  // Whose session it was; nothing when there was none.
  virtual std::optional<std::int64_t> end_session(const std::string& token_hash) = 0;

  virtual std::optional<UserRecord> update_profile(std::int64_t user_id,
                                                   const ProfileChange& change) = 0;

  virtual void add_password_reset(std::int64_t user_id, const std::string& token_hash,
                                  std::int64_t now, std::int64_t expires_at) = 0;
  // The user id of an unused, unexpired reset token.
  virtual std::optional<std::int64_t> find_password_reset(const std::string& token_hash,
                                                          std::int64_t now) = 0;
  // Uses the token once: sets the password, ends every session of the user and
  // voids their other reset tokens. False when the token is not (or no longer) valid.
  virtual bool complete_password_reset(const std::string& token_hash,
                                       const std::string& password_hash, std::int64_t now) = 0;

  // Membership until `until` (nothing: revoked). The updated user, or nothing
  // when no account has that e-mail.
  virtual std::optional<UserRecord> set_member_until(const std::string& email,
                                                     std::optional<std::int64_t> until) = 0;

  // Removes expired sessions and reset tokens.
  virtual void remove_expired(std::int64_t now) = 0;
};

}  // namespace quorvex::server
