#include "db/schema.hpp"

#include <array>
#include <iostream>
#include <string>
#include <vector>

#include "core/identity_text.hpp"

namespace quorvex::server {
namespace {

void refold_identity_keys(Connection& connection);

struct Migration {
  const char* sql;
  void (*code)(Connection&);  // may be null
};

// Each entry moves the schema one version up; append, never edit a released one.
// Times are Unix seconds. E-mail and user-name keys are the identity_key forms,
// so that uniqueness ignores case and look-alike spellings while the record
// keeps the spelling given.
constexpr std::array kMigrations = {
    Migration{R"sql(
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
              nullptr},
    // Keys were ASCII-lower-cased before; now they are NFKC + case folded.
    Migration{nullptr, refold_identity_keys},
};

// Recomputes every stored key. Two old accounts that now share a key (they
// differed only by a look-alike spelling) cannot both have it: the one seen
// first keeps or gets it, the other keeps its old key and is named on
// stderr for the operator.
void refold_identity_keys(Connection& connection) {
  struct Row {
    std::int64_t id;
    std::string email;
    std::optional<std::string> username;
  };
  std::vector<Row> rows;
  {
    auto select = connection.prepare("SELECT id, email, username FROM users ORDER BY id");
    while (select->step())
      rows.push_back({select->int64(0), select->text(1), select->optional_text(2)});
  }
  const auto refold = [&](const char* column, std::int64_t id, const std::string& key) {
    const std::string taken_sql =
        std::string("SELECT 1 FROM users WHERE ") + column + " = ?1 AND id <> ?2";
    auto taken = connection.prepare(taken_sql);
    taken->bind(1, std::string_view(key)).bind(2, id);
    if (taken->step()) {
      std::cerr << "quorvex-server: account " << id << " keeps its old " << column
                << ": another account has the same name after Unicode folding\n";
      return;
    }
    auto update =
        connection.prepare(std::string("UPDATE users SET ") + column + " = ?1 WHERE id = ?2");
    update->bind(1, std::string_view(key)).bind(2, id);
    update->run();
  };
  for (const Row& row : rows) {
    refold("email_key", row.id, identity_key(row.email));
    if (row.username) refold("username_key", row.id, identity_key(*row.username));
  }
}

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
      const Migration& migration = kMigrations[static_cast<std::size_t>(version)];
      if (migration.sql) connection.exec(migration.sql);
      if (migration.code) migration.code(connection);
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
