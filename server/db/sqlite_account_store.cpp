/*
 * Stores accounts, their sessions and their password resets in SQLite. Each method runs its work
 * as one callback of the Database, through read for lookups and through write for changes, so that
 * the steps of a change belong together. Accounts are looked up by identity_key forms of the
 * e-mail or user name, while the row keeps the spelling given. Sessions and resets are found by
 * token hash and count only while their expiry lies after the caller's now. A completed reset ties
 * the three together: it changes the password, uses up the open resets and ends the sessions.
 */
#include "db/sqlite_account_store.hpp"

namespace quorvex::server {
namespace {

// The order is a contract with read_user, which reads by position; the join in find_session_user
// repeats it with a table prefix. A new column must be added in all three places.
constexpr const char* kUserColumns =
    "id, email, username, nickname, phone, photo, password_hash, created_at, last_login_at, "
    "member_until";

UserRecord read_user(const Statement& row) {
  UserRecord user;
  user.id = row.int64(0);
  user.email = row.text(1);
  user.username = row.optional_text(2);
  user.nickname = row.optional_text(3);
  user.phone = row.optional_text(4);
  user.photo = row.optional_text(5);
  user.password_hash = row.text(6);
  user.created_at = row.int64(7);
  user.last_login_at = row.optional_int64(8);
  user.member_until = row.optional_int64(9);
  return user;
}

std::string select_users(const char* where) {
  return std::string("SELECT ") + kUserColumns + " FROM users " + where;
}

// Reads the first row only, which is enough because the queries passed here test a UNIQUE key
// column.
std::optional<UserRecord> one_user(Connection& connection, const std::string& sql,
                                   const std::string& value) {
  auto statement = connection.prepare(sql);
  // The explicit string_view picks the overload: a plain std::string would convert equally well to
  // the optional string one, and the call would be ambiguous.
  statement->bind(1, std::string_view(value));
  if (!statement->step()) return std::nullopt;
  return read_user(*statement);
}

std::optional<UserRecord> user_by_id(Connection& connection, std::int64_t id) {
  auto statement = connection.prepare(select_users("WHERE id = ?1"));
  statement->bind(1, id);
  if (!statement->step()) return std::nullopt;
  return read_user(*statement);
}

bool key_taken(Connection& connection, const char* sql, const std::string& key) {
  auto statement = connection.prepare(sql);
  statement->bind(1, std::string_view(key));
  return statement->step();
}

}  // namespace

SqliteAccountStore::SqliteAccountStore(Database& database) : database_(database) {}

// Checks both keys, then inserts the account and its first session in one write. When both names
// are taken, the e-mail is the one reported.
CreateUserResult SqliteAccountStore::create_user(const NewUser& user, std::int64_t now,
                                                 const FirstSession& session) {
  // Folded before the write begins, so the write lock is not held for it.
  const std::string email_key = identity_key(user.email);
  const std::optional<std::string> username_key =
      user.username ? std::optional(identity_key(*user.username)) : std::nullopt;
  return database_.write([&](Connection& connection) -> CreateUserResult {
    // Checked inside the write transaction, so no other registration can slip in between.
    if (key_taken(connection, "SELECT 1 FROM users WHERE email_key = ?1", email_key)) {
      return {CreateUserOutcome::email_taken, 0};
    }
    if (username_key &&
        key_taken(connection, "SELECT 1 FROM users WHERE username_key = ?1", *username_key)) {
      return {CreateUserOutcome::username_taken, 0};
    }
    // Parameter 8 is used twice: the account counts as logged in at the moment it is created. A
    // missing user name leaves a NULL key, and UNIQUE lets many rows have NULL.
    auto insert = connection.prepare(
        "INSERT INTO users (email, email_key, username, username_key, nickname, phone, "
        "password_hash, created_at, last_login_at, member_until) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
        "?7, ?8, ?8, ?9)");
    insert->bind(1, std::string_view(user.email))
        .bind(2, std::string_view(email_key))
        .bind(3, user.username)
        .bind(4, username_key)
        .bind(5, user.nickname)
        .bind(6, user.phone)
        .bind(7, std::string_view(user.password_hash))
        .bind(8, now)
        .bind(9, user.member_until);
    insert->run();
    // Read before the session is inserted, because that insert changes the last row id.
    const std::int64_t id = connection.last_insert_id();
    auto first_session = connection.prepare(
        "INSERT INTO sessions (token_hash, user_id, created_at, expires_at) VALUES (?1, ?2, ?3, "
        "?4)");
    first_session->bind_blob(1, session.token_hash)
        .bind(2, id)
        .bind(3, now)
        .bind(4, session.expires_at);
    first_session->run();
    return {CreateUserOutcome::created, id};
  });
}

std::optional<UserRecord> SqliteAccountStore::find_by_id(std::int64_t id) {
  return database_.read([&](Connection& connection) { return user_by_id(connection, id); });
}

std::optional<UserRecord> SqliteAccountStore::find_by_email(const std::string& email) {
  return database_.read([&](Connection& connection) {
    return one_user(connection, select_users("WHERE email_key = ?1"), identity_key(email));
  });
}

std::optional<UserRecord> SqliteAccountStore::find_by_username(const std::string& username) {
  return database_.read([&](Connection& connection) {
    return one_user(connection, select_users("WHERE username_key = ?1"), identity_key(username));
  });
}

// Phones are not unique, so several accounts may match; they come in order of id. The text must
// match exactly, as no folding is applied.
std::vector<UserRecord> SqliteAccountStore::find_by_phone(const std::string& phone) {
  return database_.read([&](Connection& connection) {
    std::vector<UserRecord> users;
    auto statement = connection.prepare(select_users("WHERE phone = ?1 ORDER BY id"));
    statement->bind(1, std::string_view(phone));
    while (statement->step()) users.push_back(read_user(*statement));
    return users;
  });
}

std::vector<UserRecord> SqliteAccountStore::list_users() {
  return database_.read([&](Connection& connection) {
    std::vector<UserRecord> users;
    auto statement = connection.prepare(select_users("ORDER BY id"));
    while (statement->step()) users.push_back(read_user(*statement));
    return users;
  });
}

bool SqliteAccountStore::start_session(std::int64_t user_id, const std::string& verified_hash,
                                       const std::string& token_hash, std::int64_t now,
                                       std::int64_t expires_at) {
  // One write transaction: a password reset runs wholly before or after it.
  return database_.write([&](Connection& connection) {
    // The row is inserted only if the user still has the password hash the caller verified. If a
    // reset changed it in between, the SELECT finds nothing and no session starts.
    auto insert = connection.prepare(
        "INSERT INTO sessions (token_hash, user_id, created_at, expires_at) SELECT ?1, id, ?3, ?4 "
        "FROM users WHERE id = ?2 AND password_hash = ?5");
    insert->bind_blob(1, token_hash).bind(2, user_id).bind(3, now).bind(4, expires_at);
    insert->bind(5, std::string_view(verified_hash));
    insert->run();
    // Must follow the insert directly, since changes counts the rows of the latest write. Zero
    // means the user is gone or the hash no longer matches.
    if (connection.changes() == 0) return false;
    auto update = connection.prepare("UPDATE users SET last_login_at = ?1 WHERE id = ?2");
    update->bind(1, now).bind(2, user_id);
    update->run();
    return true;
  });
}

std::optional<UserRecord> SqliteAccountStore::find_session_user(const std::string& token_hash,
                                                                std::int64_t now) {
  return database_.read([&](Connection& connection) -> std::optional<UserRecord> {
    // A session ends at its expiry second: with expires_at 1000 it is found at 999 and not at
    // 1000. remove_expired uses the same border, so it deletes no session that would still be
    // found here.
    auto statement = connection.prepare(
        "SELECT u.id, u.email, u.username, u.nickname, u.phone, u.photo, u.password_hash, "
        "u.created_at, u.last_login_at, u.member_until FROM sessions s JOIN users u ON u.id = "
        "s.user_id WHERE s.token_hash = ?1 AND s.expires_at > ?2");
    statement->bind_blob(1, token_hash).bind(2, now);
    if (!statement->step()) return std::nullopt;
    return read_user(*statement);
  });
}

std::optional<std::int64_t> SqliteAccountStore::end_session(const std::string& token_hash) {
  return database_.write([&](Connection& connection) -> std::optional<std::int64_t> {
    // RETURNING gives the owner in the same statement that deletes the session, so ending it a
    // second time finds no row and returns nothing.
    auto statement =
        connection.prepare("DELETE FROM sessions WHERE token_hash = ?1 RETURNING user_id");
    statement->bind_blob(1, token_hash);
    if (!statement->step()) return std::nullopt;
    return statement->int64(0);
  });
}

std::optional<UserRecord> SqliteAccountStore::update_profile(std::int64_t user_id,
                                                             const ProfileChange& change) {
  return database_.write([&](Connection& connection) {
    // The flag separates leaving a field alone from clearing it: with the flag set, an empty
    // optional is stored as NULL.
    if (change.change_nickname) {
      auto statement = connection.prepare("UPDATE users SET nickname = ?1 WHERE id = ?2");
      statement->bind(1, change.nickname).bind(2, user_id);
      statement->run();
    }
    if (change.change_phone) {
      auto statement = connection.prepare("UPDATE users SET phone = ?1 WHERE id = ?2");
      statement->bind(1, change.phone).bind(2, user_id);
      statement->run();
    }
    // Read back inside the same write, so the caller gets the row with its own changes. An unknown
    // id updates nothing and returns nothing here.
    return user_by_id(connection, user_id);
  });
}

// Earlier open resets of the user stay usable next to the new one, until one of them is completed.
void SqliteAccountStore::add_password_reset(std::int64_t user_id, const std::string& token_hash,
                                            std::int64_t now, std::int64_t expires_at) {
  database_.write([&](Connection& connection) {
    auto statement = connection.prepare(
        "INSERT INTO password_resets (token_hash, user_id, created_at, expires_at) "
        "VALUES (?1, ?2, ?3, ?4)");
    statement->bind_blob(1, token_hash).bind(2, user_id).bind(3, now).bind(4, expires_at);
    statement->run();
  });
}

// Only looks; the token stays unused. complete_password_reset therefore tests the same conditions
// again inside its own write.
std::optional<std::int64_t> SqliteAccountStore::find_password_reset(const std::string& token_hash,
                                                                    std::int64_t now) {
  return database_.read([&](Connection& connection) -> std::optional<std::int64_t> {
    auto statement = connection.prepare(
        "SELECT user_id FROM password_resets WHERE token_hash = ?1 AND used_at IS NULL AND "
        "expires_at > ?2");
    statement->bind_blob(1, token_hash).bind(2, now);
    if (!statement->step()) return std::nullopt;
    return statement->int64(0);
  });
}

bool SqliteAccountStore::complete_password_reset(const std::string& token_hash,
                                                 const std::string& password_hash,
                                                 std::int64_t now) {
  return database_.write([&](Connection& connection) {
    std::int64_t user_id = 0;
    {
      // The block ends the query before the updates, which resets the statement so that it is not
      // left half read. Of two calls with the same token, the later one finds used_at set and
      // returns false.
      auto find = connection.prepare(
          "SELECT user_id FROM password_resets WHERE token_hash = ?1 AND used_at IS NULL AND "
          "expires_at > ?2");
      find->bind_blob(1, token_hash).bind(2, now);
      if (!find->step()) return false;
      user_id = find->int64(0);
    }
    auto set_password = connection.prepare("UPDATE users SET password_hash = ?1 WHERE id = ?2");
    set_password->bind(1, std::string_view(password_hash)).bind(2, user_id);
    set_password->run();
    // Marks the user's other open resets as well, so an older token cannot change the password
    // again.
    auto mark_used = connection.prepare(
        "UPDATE password_resets SET used_at = ?1 WHERE user_id = ?2 AND used_at IS NULL");
    mark_used->bind(1, now).bind(2, user_id);
    mark_used->run();
    // Every session of the user goes, so anyone logged in under the old password must log in
    // again.
    auto end_sessions = connection.prepare("DELETE FROM sessions WHERE user_id = ?1");
    end_sessions->bind(1, user_id);
    end_sessions->run();
    return true;
  });
}

std::optional<UserRecord> SqliteAccountStore::set_member_until(const std::string& email,
                                                               std::optional<std::int64_t> until) {
  return database_.write([&](Connection& connection) -> std::optional<UserRecord> {
    auto statement = connection.prepare("UPDATE users SET member_until = ?1 WHERE email_key = ?2");
    // The temporary key lives until the end of this statement, and bind copies it. An empty until
    // is stored as NULL.
    statement->bind(1, until).bind(2, std::string_view(identity_key(email)));
    statement->run();
    // No row changed means that no account has this e-mail key.
    if (connection.changes() == 0) return std::nullopt;
    return one_user(connection, select_users("WHERE email_key = ?1"), identity_key(email));
  });
}

void SqliteAccountStore::remove_expired(std::int64_t now) {
  database_.write([&](Connection& connection) {
    auto sessions = connection.prepare("DELETE FROM sessions WHERE expires_at <= ?1");
    sessions->bind(1, now);
    sessions->run();
    // Used and expired reset tokens are kept for a day as a trace, then dropped.
    auto resets = connection.prepare("DELETE FROM password_resets WHERE expires_at <= ?1");
    // The day counts from expiry, not from use. With now at 1000000 the border is 913600: a reset
    // that expired at 913600 is deleted, one at 913601 stays.
    resets->bind(1, now - 24 * 3600);
    resets->run();
  });
}

}  // namespace quorvex::server
