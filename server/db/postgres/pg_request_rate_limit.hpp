// The per-user request limit kept in the shared PostgreSQL database: every
// server on it counts the same requests. A transaction-scoped advisory lock
// per user makes the count-then-add of parallel requests one after the other.
#pragma once

#include <string>

#include "core/request_rate_limit.hpp"
#include "db/postgres/pg_database.hpp"

namespace quorvex::server {

class PgRequestRateLimit final : public RequestRateLimit {
 public:
  // `per_minute` of 0 or less turns the limit off.
  PgRequestRateLimit(PgDatabase& database, std::string scope, int per_minute);
  std::optional<std::chrono::seconds> try_acquire(std::int64_t user) override;

 private:
  PgDatabase& database_;
  const std::string scope_;
  const int per_minute_;
};

}  // namespace quorvex::server
