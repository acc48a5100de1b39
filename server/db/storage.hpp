// Where the server keeps its records: SQLite in the data directory, or the
// shared PostgreSQL database named by `database_url`. Everything above this
// speaks only to the store interfaces.
#pragma once

#include <memory>
#include <string>

#include "core/attempt_counter.hpp"
#include "core/data_layout.hpp"
#include "core/open_request_cap.hpp"
#include "core/request_rate_limit.hpp"
#include "core/settings.hpp"
#include "db/account_store.hpp"
#include "db/submission_store.hpp"

namespace quorvex::server {

class Database;
class PgDatabase;

struct Storage {
  Storage();
  Storage(Storage&&) noexcept;
  ~Storage();

  std::unique_ptr<Database> sqlite;      // set in SQLite mode
  std::unique_ptr<PgDatabase> postgres;  // set in PostgreSQL mode
  std::unique_ptr<AccountStore> accounts;
  std::unique_ptr<SubmissionStore> submissions;
  std::unique_ptr<LimitStore> limits;  // in memory with SQLite, shared with PostgreSQL
  // The per-user AI request limit shared between servers; none with SQLite
  // (the AI routes then count in their own memory).
  std::unique_ptr<RequestRateLimit> ai_rate_limit;
  // The per-user cap on open AI requests shared the same way; none with SQLite.
  std::unique_ptr<OpenRequestCap> ai_open_requests;

  // "SQLite at /path/quorvex.db" or "PostgreSQL at host:port/db" (no credentials).
  std::string description;
};

// Opens (and migrates) the configured database. Throws on failure.
Storage open_storage(const Settings& settings, const DataLayout& layout);

enum class Readiness { ready, unreachable, read_only };

// Whether the database answers a trivial query now and takes a write (one
// that is rolled back at once), for /readyz; never throws.
Readiness database_readiness(Storage& storage);

// The URL without its password, for messages ("postgresql://user@host/db").
std::string url_without_password(const std::string& url);

}  // namespace quorvex::server
