/*
 * Keeps accounts, sessions and password-reset tokens in PostgreSQL by passing lambdas that run
 * parameterised SQL to PgDatabase. Work whose statements must stand or fall together goes through
 * transaction(); single statements and the clean-up go through run(). Rows that become a
 * UserRecord pass through read_user, which reads columns by position. Lookups by e-mail or user
 * name compare identity_key values rather than the text as given. Races between servers are
 * settled in the database, by row locks and by conditions inside the statements, because the
 * methods here take no lock of their own.
 */
#include "db/postgres/pg_account_store.hpp"

namespace quorvex::server {
namespace {

using P = PgParam;

// The order is a contract with read_user, which fetches by index. find_session_user spells out the
// same list with a table prefix, so a column added or moved here must change in all three places.
constexpr const char* kUserColumns =
    "id, email, username, nickname, phone, photo, password_hash, created_at, last_login_at, "
    "member_until";

UserRecord read_user(const PgResult& result, int row) {
  UserRecord user;
  user.id = result.int64(row, 0);
  user.email = result.text(row, 1);
  user.username = result.optional_text(row, 2);
  user.nickname = result.optional_text(row, 3);
  user.phone = result.optional_text(row, 4);
  user.photo = result.optional_text(row, 5);
  user.password_hash = result.text(row, 6);
  user.created_at = result.int64(row, 7);
  user.last_login_at = result.optional_int64(row, 8);
  user.member_until = result.optional_int64(row, 9);
  return user;
}

std::string select_users(const char* where) {
  return std::string("SELECT ") + kUserColumns + " FROM users " + where;
}

// An empty result becomes nothing, which is how the lookups report an unknown account. Rows after
// the first are ignored, so this suits queries on a key that matches one account at most.
std::optional<UserRecord> first_user(const PgResult& result) {
  if (result.rows() == 0) return std::nullopt;
  return read_user(result, 0);
}

std::vector<UserRecord> all_users(const PgResult& result) {
  std::vector<UserRecord> users;
  users.reserve(static_cast<std::size_t>(result.rows()));
  for (int row = 0; row < result.rows(); ++row) users.push_back(read_user(result, row));
  return users;
}

}  // namespace

PgAccountStore::PgAccountStore(PgDatabase& database) : database_(database) {}

CreateUserResult PgAccountStore::create_user(const NewUser& user, std::int64_t now,
                                             const FirstSession& session) {
  const std::string email_key = identity_key(user.email);
  // Without a user name the key is stored as NULL, not as the key of an empty text. A comparison
  // with NULL is never true in SQL, so find_by_username cannot return such an account.
  const std::optional<std::string> username_key =
      user.username ? std::optional(identity_key(*user.username)) : std::nullopt;
  return database_.transaction([&](PgConnection& connection) -> CreateUserResult {
    // One statement: a racing registration of the same key on another server
    // waits for this one and then inserts nothing.
    const PgResult inserted = connection.run(
        "INSERT INTO users (email, email_key, username, username_key, nickname, phone, "
        "password_hash, created_at, last_login_at, member_until) VALUES ($1, $2, $3, $4, $5, $6, "
        "$7, $8, $8, $9) ON CONFLICT DO NOTHING RETURNING id",
        {P::text(user.email), P::text(email_key), P::optional_text(user.username),
         P::optional_text(username_key), P::optional_text(user.nickname),
         P::optional_text(user.phone), P::text(user.password_hash), P::number(now),
         P::optional_number(user.member_until)});
    // On a conflict RETURNING yields no row, so one row means the account is new. Its
    // last_login_at was set to the same `now` as created_at, since registering also logs the user
    // in through the session stored next.
    if (inserted.rows() == 1) {
      const std::int64_t id = inserted.int64(0, 0);
      connection.run(
          "INSERT INTO sessions (token_hash, user_id, created_at, expires_at) VALUES ($1, $2, "
          "$3, $4)",
          {P::bytes(session.token_hash), P::number(id), P::number(now),
           P::number(session.expires_at)});
      return {CreateUserOutcome::created, id};
    }
    // The insert does not say which key collided, so the e-mail is looked up and the user name is
    // blamed only when that finds nothing. When both are taken, the answer is email_taken.
    const PgResult email_taken =
        connection.run("SELECT 1 FROM users WHERE email_key = $1", {P::text(email_key)});
    return {
        email_taken.rows() > 0 ? CreateUserOutcome::email_taken : CreateUserOutcome::username_taken,
        0};
  });
}

std::optional<UserRecord> PgAccountStore::find_by_id(std::int64_t id) {
  return database_.run([&](PgConnection& connection) {
    return first_user(connection.run(select_users("WHERE id = $1"), {P::number(id)}));
  });
}

std::optional<UserRecord> PgAccountStore::find_by_email(const std::string& email) {
  return database_.run([&](PgConnection& connection) {
    return first_user(
        connection.run(select_users("WHERE email_key = $1"), {P::text(identity_key(email))}));
  });
}

std::optional<UserRecord> PgAccountStore::find_by_username(const std::string& username) {
  return database_.run([&](PgConnection& connection) {
    return first_user(
        connection.run(select_users("WHERE username_key = $1"), {P::text(identity_key(username))}));
  });
}

// Several accounts may share a number, so all matches are returned, lowest id first. Unlike e-mail
// and user name, the number is compared as given, without identity_key.
std::vector<UserRecord> PgAccountStore::find_by_phone(const std::string& phone) {
  return database_.run([&](PgConnection& connection) {
    return all_users(
        connection.run(select_users("WHERE phone = $1 ORDER BY id"), {P::text(phone)}));
  });
}

std::vector<UserRecord> PgAccountStore::list_users() {
  return database_.run([&](PgConnection& connection) {
    return all_users(connection.run(select_users("ORDER BY id")));
  });
}

bool PgAccountStore::start_session(std::int64_t user_id, const std::string& verified_hash,
                                   const std::string& token_hash, std::int64_t now,
                                   std::int64_t expires_at) {
  return database_.transaction([&](PgConnection& connection) {
    // The account's row is held until the session is in: a reset that changed
    // the hash first makes this find nothing; one that comes after waits for
    // this commit, and its removal of the sessions sees it. The lock is the
    // one the last-login update below takes anyway, so two log-ins of one
    // account queue up instead of deadlocking on a shared lock each.
    const PgResult same =
        connection.run("SELECT 1 FROM users WHERE id = $1 AND password_hash = $2 FOR NO KEY UPDATE",
                       {P::number(user_id), P::text(verified_hash)});
    // Covers an account that no longer exists as well as a changed hash; nothing has been written
    // at this point.
    if (same.rows() == 0) return false;
    connection.run(
        "INSERT INTO sessions (token_hash, user_id, created_at, expires_at) VALUES ($1, $2, $3, "
        "$4)",
        {P::bytes(token_hash), P::number(user_id), P::number(now), P::number(expires_at)});
    connection.run("UPDATE users SET last_login_at = $1 WHERE id = $2",
                   {P::number(now), P::number(user_id)});
    return true;
  });
}

// The join needs prefixed column names because both tables have a created_at. Expiry is strict: a
// session with expires_at 1000 is accepted at 999 and refused at 1000, the same boundary at which
// remove_expired may delete it.
std::optional<UserRecord> PgAccountStore::find_session_user(const std::string& token_hash,
                                                            std::int64_t now) {
  return database_.run([&](PgConnection& connection) {
    return first_user(connection.run(
        "SELECT u.id, u.email, u.username, u.nickname, u.phone, u.photo, u.password_hash, "
        "u.created_at, u.last_login_at, u.member_until FROM sessions s JOIN users u ON u.id = "
        "s.user_id WHERE s.token_hash = $1 AND s.expires_at > $2",
        {P::bytes(token_hash), P::number(now)}));
  });
}

// Deleting and learning the owner are one statement, so of two simultaneous log-outs only one gets
// the user id. Expiry is not checked: an expired session that has not been cleaned up yet still
// names its user.
std::optional<std::int64_t> PgAccountStore::end_session(const std::string& token_hash) {
  return database_.run([&](PgConnection& connection) -> std::optional<std::int64_t> {
    const PgResult ended = connection.run(
        "DELETE FROM sessions WHERE token_hash = $1 RETURNING user_id", {P::bytes(token_hash)});
    if (ended.rows() == 0) return std::nullopt;
    return ended.int64(0, 0);
  });
}

// The flags decide what is written, not the values: a set flag with an empty value clears the
// column, and an unset flag leaves it alone even if a value is present. The final select runs in
// the same transaction and so returns the new values. For an unknown id the updates match no row
// and the result is nothing.
std::optional<UserRecord> PgAccountStore::update_profile(std::int64_t user_id,
                                                         const ProfileChange& change) {
  return database_.transaction([&](PgConnection& connection) {
    if (change.change_nickname) {
      connection.run("UPDATE users SET nickname = $1 WHERE id = $2",
                     {P::optional_text(change.nickname), P::number(user_id)});
    }
    if (change.change_phone) {
      connection.run("UPDATE users SET phone = $1 WHERE id = $2",
                     {P::optional_text(change.phone), P::number(user_id)});
    }
    return first_user(connection.run(select_users("WHERE id = $1"), {P::number(user_id)}));
  });
}

// Earlier tokens of the user stay valid, so several may be open at once until
// complete_password_reset uses one and voids the rest.
void PgAccountStore::add_password_reset(std::int64_t user_id, const std::string& token_hash,
                                        std::int64_t now, std::int64_t expires_at) {
  database_.run([&](PgConnection& connection) {
    connection.run(
        "INSERT INTO password_resets (token_hash, user_id, created_at, expires_at) "
        "VALUES ($1, $2, $3, $4)",
        {P::bytes(token_hash), P::number(user_id), P::number(now), P::number(expires_at)});
  });
}

// Only looks, without claiming the token. It may be used or expire before the reset is completed,
// which is why complete_password_reset tests the same conditions again.
std::optional<std::int64_t> PgAccountStore::find_password_reset(const std::string& token_hash,
                                                                std::int64_t now) {
  return database_.run([&](PgConnection& connection) -> std::optional<std::int64_t> {
    const PgResult found = connection.run(
        "SELECT user_id FROM password_resets WHERE token_hash = $1 AND used_at IS NULL AND "
        "expires_at > $2",
        {P::bytes(token_hash), P::number(now)});
    if (found.rows() == 0) return std::nullopt;
    return found.int64(0, 0);
  });
}

bool PgAccountStore::complete_password_reset(const std::string& token_hash,
                                             const std::string& password_hash, std::int64_t now) {
  return database_.transaction([&](PgConnection& connection) {
    // Taking the token and using it is one step: of two servers given the
    // same link at once, one wins.
    const PgResult taken = connection.run(
        "UPDATE password_resets SET used_at = $2 WHERE token_hash = $1 AND used_at IS NULL AND "
        "expires_at > $2 RETURNING user_id",
        {P::bytes(token_hash), P::number(now)});
    if (taken.rows() == 0) return false;
    // The account comes from the token's own row, so the caller cannot pair a token with a
    // different user.
    const P user_id = P::number(taken.int64(0, 0));
    // This must come before the sessions are deleted. The update waits for a start_session that
    // holds the user's row, so the delete below also removes the session that log-in has just
    // stored. With the delete first, such a session could slip in after it and outlive the old
    // password.
    connection.run("UPDATE users SET password_hash = $1 WHERE id = $2",
                   {P::text(password_hash), user_id});
    // The token just taken already has used_at set, so this touches only the user's other open
    // tokens.
    connection.run("UPDATE password_resets SET used_at = $1 WHERE user_id = $2 AND used_at IS NULL",
                   {P::number(now), user_id});
    connection.run("DELETE FROM sessions WHERE user_id = $1", {user_id});
    return true;
  });
}

// RETURNING hands back the row as updated, so no second query is needed. An empty `until` stores
// NULL, and an unknown e-mail updates no row and gives nothing.
std::optional<UserRecord> PgAccountStore::set_member_until(const std::string& email,
                                                           std::optional<std::int64_t> until) {
  return database_.run([&](PgConnection& connection) {
    return first_user(connection.run(std::string("UPDATE users SET member_until = $1 WHERE "
                                                 "email_key = $2 RETURNING ") +
                                         kUserColumns,
                                     {P::optional_number(until), P::text(identity_key(email))}));
  });
}

// The two deletes need no shared transaction: if the second fails, the next run picks up what is
// left. The day for reset tokens counts from expires_at, not from used_at: with `now` at 200000,
// those that expired at 113600 or earlier go.
void PgAccountStore::remove_expired(std::int64_t now) {
  database_.run([&](PgConnection& connection) {
    connection.run("DELETE FROM sessions WHERE expires_at <= $1", {P::number(now)});
    // Used and expired reset tokens are kept for a day as a trace, then dropped.
    connection.run("DELETE FROM password_resets WHERE expires_at <= $1",
                   {P::number(now - 24 * 3600)});
  });
}

}  // namespace quorvex::server
