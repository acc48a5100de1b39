// The per-user token buckets kept in the shared PostgreSQL database: every
// server on it takes from the same bucket. Each bucket is one row holding the
// moment it is full again; a row lock (taken by the upsert's conflict, or by
// SELECT … FOR UPDATE) makes the read-then-write of parallel requests one
// after the other.
#pragma once

#include <string>

#include "core/request_rate_limit.hpp"
#include "core/token_bucket.hpp"
#include "db/postgres/pg_database.hpp"

namespace quorvex::server {

class PgRequestRateLimit final : public RequestRateLimit {
 public:
  // `per_minute` of 0 or less turns the limit off.
  PgRequestRateLimit(PgDatabase& database, std::string scope, int per_minute, int burst);
  std::optional<std::chrono::seconds> try_acquire(std::int64_t user) override;

 private:
  PgDatabase& database_;
  const std::string scope_;
  const TokenBucket bucket_;
};

}  // namespace quorvex::server
