/*
 * Picks the database the server runs on, builds the stores over it and probes whether it can
 * serve. An empty database URL selects SQLite, and the two AI limits then stay null; any other
 * value selects PostgreSQL for the stores and the limits alike. The stores refer to the database
 * object, so it is created before them and released after them.
 */
#include "db/storage.hpp"

#include "db/database.hpp"
#include "db/postgres/pg_account_store.hpp"
#include "db/postgres/pg_database.hpp"
#include "db/postgres/pg_limit_store.hpp"
#include "db/postgres/pg_open_request_cap.hpp"
#include "db/postgres/pg_request_rate_limit.hpp"
#include "db/postgres/pg_submission_store.hpp"
#include "db/sqlite_account_store.hpp"
#include "db/sqlite_submission_store.hpp"

namespace quorvex::server {

Storage::Storage() = default;
// The pointers change hands but the heap objects stay put, so the stores' references to their
// database survive the move.
Storage::Storage(Storage&&) noexcept = default;
Storage::~Storage() {
  // The stores refer to their database: they go first.
  accounts.reset();
  submissions.reset();
  limits.reset();
  ai_rate_limit.reset();
  ai_open_requests.reset();
}

std::string url_without_password(const std::string& url) {
  const auto scheme_end = url.find("://");
  // With no scheme there is no user part to cut, so a string that mentions "password" is withheld
  // whole.
  if (scheme_end == std::string::npos)
    return url.find("password") == std::string::npos ? url : "(a connection string)";
  const auto authority = scheme_end + 3;
  const auto at = url.find('@', authority);
  const auto slash = url.find('/', authority);
  // An '@' after the first slash belongs to the path or query, not to a user name, so only the
  // query is dropped.
  if (at == std::string::npos || (slash != std::string::npos && at > slash)) {
    const auto query = url.find('?');
    return query == std::string::npos ? url : url.substr(0, query);
  }
  const auto colon = url.find(':', authority);
  std::string user_part = url.substr(authority, at - authority);
  // A colon after the '@' introduces the port, and the user part then stays as it is.
  if (colon != std::string::npos && colon < at)
    user_part = url.substr(authority, colon - authority);
  std::string rest = url.substr(at);
  const auto query = rest.find('?');  // may carry a password too
  if (query != std::string::npos) rest = rest.substr(0, query);
  return url.substr(0, authority) + user_part + rest;
}

Storage open_storage(const Settings& settings, const DataLayout& layout) {
  Storage storage;
  if (settings.database_url.empty()) {
    storage.sqlite = std::make_unique<Database>(layout.database);
    storage.accounts = std::make_unique<SqliteAccountStore>(*storage.sqlite);
    storage.submissions = std::make_unique<SqliteSubmissionStore>(*storage.sqlite);
    storage.limits = std::make_unique<MemoryLimitStore>();
    storage.description = "SQLite at " + layout.database.string();
  } else {
    storage.postgres = std::make_unique<PgDatabase>(settings.database_url);
    storage.accounts = std::make_unique<PgAccountStore>(*storage.postgres);
    storage.submissions = std::make_unique<PgSubmissionStore>(*storage.postgres);
    storage.limits = std::make_unique<PgLimitStore>(*storage.postgres);
    storage.ai_rate_limit = std::make_unique<PgRequestRateLimit>(
        *storage.postgres, "ai requests per user", settings.proxy_requests_per_minute,
        settings.proxy_request_burst);
    storage.ai_open_requests =
        std::make_unique<PgOpenRequestCap>(*storage.postgres, settings.proxy_open_requests_per_user,
                                           std::chrono::seconds(settings.ai_lease_seconds));
    storage.description = "PostgreSQL at " + url_without_password(settings.database_url);
  }
  return storage;
}

Readiness database_readiness(Storage& storage) {
  try {
    if (storage.postgres) {
      storage.postgres->run([](PgConnection& connection) { connection.execute("SELECT 1"); });
    } else if (storage.sqlite) {
      // SQLite opens files lazily; counting the schema rows makes it really read the file.
      storage.sqlite->read(
          [](Connection& connection) { connection.exec("SELECT count(*) FROM sqlite_master"); });
    } else {
      return Readiness::unreachable;
    }
  } catch (const std::exception&) {
    return Readiness::unreachable;
  }
  // A write that is undone at once: a database that answers but refuses
  // writes (a read-only file or mount, a standby server) cannot serve.
  try {
    if (storage.postgres) {
      storage.postgres->transaction([](PgConnection& connection) {
        // Matches no row, yet PostgreSQL still refuses an UPDATE in a read-only session or on a
        // standby.
        connection.execute("UPDATE quorvex_schema SET version = version WHERE false");
      });
    } else {
      // One of the two pointers is set here, since the first probe has already returned when both
      // are null.
      storage.sqlite->write([](Connection& connection) {
        connection.exec("SAVEPOINT readiness_probe");
        connection.exec("CREATE TABLE readiness_probe (x INTEGER)");
        connection.exec("ROLLBACK TO readiness_probe");
        // ROLLBACK TO undoes the table but leaves the savepoint open; RELEASE closes it.
        connection.exec("RELEASE readiness_probe");
      });
    }
  } catch (const std::exception&) {
    return Readiness::read_only;
  }
  return Readiness::ready;
}

}  // namespace quorvex::server
