// Attempt limits kept in the shared PostgreSQL database, so that every server
// on it counts the same failures: a guesser spreading tries over two servers
// meets one limit. Each change locks its row, so parallel attempts on
// different servers are counted one after the other.
#pragma once

#include "core/attempt_counter.hpp"
#include "db/postgres/pg_database.hpp"

namespace quorvex::server {

class PgLimitStore final : public LimitStore {
 public:
  explicit PgLimitStore(PgDatabase& database);
  std::unique_ptr<AttemptCounter> attempt_counter(const std::string& scope,
                                                  const AttemptPolicy& policy) override;

 private:
  PgDatabase& database_;
};

}  // namespace quorvex::server
