#include "db/postgres/pg_schema.hpp"

#include <array>
#include <string>

namespace quorvex::server {
namespace {

// Any fixed number, the same in every quorvex-server: the lock's name.
constexpr const char* kMigrationLock = "7251360493";

// Each entry moves the schema one version up; append, never edit a released one.
// Times are Unix seconds. E-mail and user-name keys are identity_key forms.
constexpr std::array kMigrations = {
    R"sql(
CREATE TABLE users (
  id             BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  email          TEXT NOT NULL,
  email_key      TEXT NOT NULL UNIQUE,
  username       TEXT,
  username_key   TEXT UNIQUE,
  nickname       TEXT,
  phone          TEXT,
  photo          TEXT,
  password_hash  TEXT NOT NULL,
  created_at     BIGINT NOT NULL,
  last_login_at  BIGINT,
  member_until   BIGINT
);
CREATE INDEX users_phone ON users(phone);

CREATE TABLE sessions (
  token_hash  BYTEA PRIMARY KEY,
  user_id     BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at  BIGINT NOT NULL,
  expires_at  BIGINT NOT NULL
);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE INDEX sessions_expiry ON sessions(expires_at);

CREATE TABLE password_resets (
  token_hash  BYTEA PRIMARY KEY,
  user_id     BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at  BIGINT NOT NULL,
  expires_at  BIGINT NOT NULL,
  used_at     BIGINT
);
CREATE INDEX password_resets_user ON password_resets(user_id);

CREATE TABLE submissions (
  id                  BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  form                TEXT NOT NULL,
  fields_json         TEXT NOT NULL,
  file_name           TEXT,
  original_file_name  TEXT,
  file_type           TEXT,
  created_at          BIGINT NOT NULL,
  mailed_at           BIGINT
);
)sql",
    // Attempt limits shared by every server on this database. Times in
    // milliseconds of the wall clock, which the servers share.
    R"sql(
CREATE TABLE attempt_counts (
  scope            TEXT NOT NULL,
  key              TEXT NOT NULL,
  failures         INTEGER NOT NULL,
  last_failure_ms  BIGINT NOT NULL,
  next_allowed_ms  BIGINT NOT NULL,
  PRIMARY KEY (scope, key)
);
CREATE INDEX attempt_counts_age ON attempt_counts(scope, last_failure_ms);
)sql",
    // Requests counted against per-user rate limits, shared the same way.
    R"sql(
CREATE TABLE rate_events (
  scope    TEXT NOT NULL,
  user_id  BIGINT NOT NULL,
  at_ms    BIGINT NOT NULL
);
CREATE INDEX rate_events_user ON rate_events(scope, user_id, at_ms);
)sql",
    // One row per open AI request: the per-user cap shared by every server.
    // A lease not renewed before expires_at_ms belonged to a server that died.
    R"sql(
CREATE TABLE ai_leases (
  id             BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  user_id        BIGINT NOT NULL,
  expires_at_ms  BIGINT NOT NULL
);
CREATE INDEX ai_leases_user ON ai_leases(user_id, expires_at_ms);
)sql",
    // The per-user rate limits become token buckets: one row per user and
    // scope, the moment its bucket is full again; the counted requests go.
    R"sql(
CREATE TABLE rate_buckets (
  scope       TEXT NOT NULL,
  user_id     BIGINT NOT NULL,
  full_at_ms  BIGINT NOT NULL,
  PRIMARY KEY (scope, user_id)
);
DROP TABLE rate_events;
)sql",
};

}  // namespace

void migrate_pg_schema(PgConnection& connection) {
  connection.run(std::string("SELECT pg_advisory_lock(") + kMigrationLock + ")");
  try {
    connection.execute(
        "CREATE TABLE IF NOT EXISTS quorvex_schema (version INTEGER NOT NULL, migrated_at "
        "TIMESTAMPTZ NOT NULL DEFAULT now())");
    const PgResult found = connection.run("SELECT coalesce(max(version), 0) FROM quorvex_schema");
    const auto current = static_cast<int>(found.int64(0, 0));
    const int newest = static_cast<int>(kMigrations.size());
    if (current > newest) {
      throw PgError("the database was written by a newer quorvex-server (schema version " +
                        std::to_string(current) + ")",
                    "");
    }
    for (int version = current; version < newest; ++version) {
      connection.execute("BEGIN");
      try {
        connection.execute(kMigrations[static_cast<std::size_t>(version)]);
        connection.run("INSERT INTO quorvex_schema (version) VALUES ($1)",
                       {PgParam::number(version + 1)});
        connection.execute("COMMIT");
      } catch (...) {
        connection.execute("ROLLBACK");
        throw;
      }
    }
  } catch (...) {
    connection.run(std::string("SELECT pg_advisory_unlock(") + kMigrationLock + ")");
    throw;
  }
  connection.run(std::string("SELECT pg_advisory_unlock(") + kMigrationLock + ")");
}

}  // namespace quorvex::server
