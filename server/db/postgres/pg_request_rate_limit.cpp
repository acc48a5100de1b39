/*
 * Limits requests with a sliding 60-second window of rows in rate_events. One transaction locks
 * the user's key, drops the rows that left the window, counts the rest and adds a row only when
 * the request is admitted; nullopt means go ahead, a duration means wait that long.
 */
#include "db/postgres/pg_request_rate_limit.hpp"

namespace quorvex::server {
namespace {

using P = PgParam;
constexpr std::int64_t kWindowMs = 60'000;

std::int64_t wall_clock_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

PgRequestRateLimit::PgRequestRateLimit(PgDatabase& database, std::string scope, int per_minute)
    : database_(database), scope_(std::move(scope)), per_minute_(per_minute) {}

std::optional<std::chrono::seconds> PgRequestRateLimit::try_acquire(std::int64_t user) {
  if (per_minute_ <= 0) return std::nullopt;
  const std::int64_t now = wall_clock_ms();
  return database_.transaction([&](PgConnection& connection)
                                   -> std::optional<std::chrono::seconds> {
    // Taken before the count, or two parallel requests could both see the last free place. A hash
    // collision merely makes unrelated keys wait for each other.
    connection.run("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))",
                   {P::text(scope_ + ":" + std::to_string(user))});
    // Requests that left the window are of no more use.
    connection.run("DELETE FROM rate_events WHERE scope = $1 AND user_id = $2 AND at_ms <= $3",
                   {P::text(scope_), P::number(user), P::number(now - kWindowMs)});
    const PgResult counted = connection.run(
        "SELECT count(*), coalesce(min(at_ms), 0) FROM rate_events WHERE scope = $1 AND "
        "user_id = $2",
        {P::text(scope_), P::number(user)});
    if (counted.int64(0, 0) >= per_minute_) {
      // Time until the oldest row leaves the window, rounded up to seconds: oldest 100000 and now
      // 130500 leave 29500 ms, so 30 s.
      const std::int64_t left_ms = counted.int64(0, 1) + kWindowMs - now;
      return std::chrono::seconds(std::max<std::int64_t>(1, (left_ms + 999) / 1000));
    }
    connection.run("INSERT INTO rate_events (scope, user_id, at_ms) VALUES ($1, $2, $3)",
                   {P::text(scope_), P::number(user), P::number(now)});
    return std::nullopt;
  });
}

}  // namespace quorvex::server
