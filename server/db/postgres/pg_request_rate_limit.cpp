/*
 * Takes one token from a user's bucket inside a single database transaction. The row holds just
 * the moment the bucket is full again; the shared TokenBucket rule turns that moment and the
 * current time into either a wait or a new moment to store. All requests with the same scope and
 * user meet at the same row, whichever server runs them.
 */
#include "db/postgres/pg_request_rate_limit.hpp"

namespace quorvex::server {
namespace {

using P = PgParam;

// The servers share the wall clock, not their steady clocks.
std::int64_t wall_clock_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

PgRequestRateLimit::PgRequestRateLimit(PgDatabase& database, std::string scope, int per_minute,
                                       int burst)
    : database_(database), scope_(std::move(scope)), bucket_{per_minute, burst} {}

std::optional<std::chrono::seconds> PgRequestRateLimit::try_acquire(std::int64_t user) {
  // A limit that is turned off is answered here, before the database is touched.
  if (bucket_.per_minute <= 0) return std::nullopt;
  const std::int64_t now = wall_clock_ms();
  return database_.transaction(
      [&](PgConnection& connection) -> std::optional<std::chrono::seconds> {
        // Make sure the row exists (a full bucket), then hold it for this transaction.
        connection.run(
            "INSERT INTO rate_buckets (scope, user_id, full_at_ms) VALUES ($1, $2, $3) "
            "ON CONFLICT (scope, user_id) DO NOTHING",
            {P::text(scope_), P::number(user), P::number(now)});
        const PgResult held = connection.run(
            "SELECT full_at_ms FROM rate_buckets WHERE scope = $1 AND user_id = $2 FOR UPDATE",
            {P::text(scope_), P::number(user)});
        const auto decision = bucket_.take(held.int64(0, 0), now);
        // A refused request leaves full_at_ms as it was, so repeated tries do not lengthen the
        // wait.
        if (decision.wait) return decision.wait;
        connection.run("UPDATE rate_buckets SET full_at_ms = $3 WHERE scope = $1 AND user_id = $2",
                       {P::text(scope_), P::number(user), P::number(decision.full_at_ms)});
        return std::nullopt;
      });
}

}  // namespace quorvex::server
