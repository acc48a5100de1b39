#include "db/schema.hpp"

#include <array>
#include <string>

namespace quorvex::server {
namespace {

// Each entry moves the schema one version up; append, never edit a released one.
// Times are Unix seconds. E-mail and user-name keys are the lower-cased forms,
// so that uniqueness ignores case while the record keeps the spelling given.
constexpr std::array kMigrations = {
    R"sql(
CREATE TABLE users (
  id             INTEGER PRIMARY KEY,
  email          TEXT NOT NULL,
  email_key      TEXT NOT NULL UNIQUE,
  username       TEXT,
  username_key   TEXT UNIQUE,
  nickname       TEXT,
  phone          TEXT,
  photo          TEXT,
  password_hash  TEXT NOT NULL,
  created_at     INTEGER NOT NULL,
  last_login_at  INTEGER,
  member_until   INTEGER
);
CREATE INDEX users_phone ON users(phone);

CREATE TABLE sessions (
  token_hash  BLOB PRIMARY KEY,
  user_id     INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at  INTEGER NOT NULL,
  expires_at  INTEGER NOT NULL
);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE INDEX sessions_expiry ON sessions(expires_at);

CREATE TABLE password_resets (
  token_hash  BLOB PRIMARY KEY,
  user_id     INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at  INTEGER NOT NULL,
  expires_at  INTEGER NOT NULL,
  used_at     INTEGER
);
CREATE INDEX password_resets_user ON password_resets(user_id);

CREATE TABLE submissions (
  id                  INTEGER PRIMARY KEY,
  form                TEXT NOT NULL,
  fields_json         TEXT NOT NULL,
  file_name           TEXT,
  original_file_name  TEXT,
  file_type           TEXT,
  created_at          INTEGER NOT NULL,
  mailed_at           INTEGER
);
)sql",
};

int user_version(Connection& connection) {
  auto statement = connection.prepare("PRAGMA user_version");
  return statement->step() ? static_cast<int>(statement->int64(0)) : 0;
}

}  // namespace

void migrate_schema(Connection& connection) {
  connection.exec("BEGIN IMMEDIATE");
  try {
    const int current = user_version(connection);
    const int newest = static_cast<int>(kMigrations.size());
    if (current > newest) {
      throw SqliteError("the database was written by a newer quorvex-server (schema version " +
                            std::to_string(current) + ")",
                        SQLITE_ERROR);
    }
    for (int version = current; version < newest; ++version) {
      connection.exec(kMigrations[static_cast<std::size_t>(version)]);
      // PRAGMA takes no bound parameters; the value is our own counter.
      connection.exec(("PRAGMA user_version = " + std::to_string(version + 1)).c_str());
    }
    connection.exec("COMMIT");
  } catch (...) {
    connection.exec("ROLLBACK");
    throw;
  }
}

}  // namespace quorvex::server
