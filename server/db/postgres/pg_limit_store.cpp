/*
 * Keeps failure counts per scope and key as rows of attempt_counts, with times in milliseconds. A
 * counted attempt creates or locks its row, starts over if the last failure is older than the
 * policy's window, adds one and stores the time before which the next attempt must wait. The
 * queries that only ask about a key read the row without locking it. Stale rows of a scope are
 * swept out from time to time by the counting itself.
 */
#include "db/postgres/pg_limit_store.hpp"

#include <atomic>

namespace quorvex::server {
namespace {

using P = PgParam;
using std::chrono::milliseconds;
using std::chrono::seconds;

// System clock rather than a steady one: the values are stored and compared by other servers, so
// the servers' clocks have to agree closely.
std::int64_t wall_clock_ms() {
  return std::chrono::duration_cast<milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::int64_t ms(seconds value) { return std::chrono::duration_cast<milliseconds>(value).count(); }

// Rounded up, so that a client waiting the answered time is let through.
seconds wait_until(std::int64_t next_allowed_ms, std::int64_t now_ms) {
  if (next_allowed_ms <= now_ms) return seconds(0);
  // With 1200 ms left this gives (1200 + 999) / 1000 = 2 seconds; with exactly 1000 ms left it
  // stays at 1.
  return seconds((next_allowed_ms - now_ms + 999) / 1000);
}

class PgAttemptCounter final : public AttemptCounter {
 public:
  PgAttemptCounter(PgDatabase& database, std::string scope, const AttemptPolicy& policy)
      : database_(database), scope_(std::move(scope)), policy_(policy) {}

  seconds wait_before_next(const std::string& key) override {
    const std::int64_t now = wall_clock_ms();
    return database_.run([&](PgConnection& connection) {
      const PgResult found =
          connection.run("SELECT next_allowed_ms FROM attempt_counts WHERE scope = $1 AND key = $2",
                         {P::text(scope_), P::text(key)});
      // A key without a row has no counted failures, so it need not wait.
      return found.rows() ? wait_until(found.int64(0, 0), now) : seconds(0);
    });
  }

  void record_failure(const std::string& key) override { count(key, /*unless_waiting=*/false); }

  seconds admit(const std::string& key) override { return count(key, /*unless_waiting=*/true); }

  bool has_recent_failures(const std::string& key) override {
    const std::int64_t now = wall_clock_ms();
    return database_.run([&](PgConnection& connection) {
      return connection
                 .run(
                     "SELECT 1 FROM attempt_counts WHERE scope = $1 AND key = $2 AND "
                     "failures > 0 AND last_failure_ms >= $3",
                     {P::text(scope_), P::text(key), P::number(now - ms(policy_.window))})
                 .rows() > 0;
    });
  }

  void forget(const std::string& key) override {
    database_.run([&](PgConnection& connection) {
      connection.run("DELETE FROM attempt_counts WHERE scope = $1 AND key = $2",
                     {P::text(scope_), P::text(key)});
    });
  }

 private:
  // Counts one failure (as AttemptLimiter does) under the row's lock. With
  // `unless_waiting`, a key that must still wait is answered its wait and not counted.
  seconds count(const std::string& key, bool unless_waiting) {
    const std::int64_t now = wall_clock_ms();
    const seconds wait = database_.transaction([&](PgConnection& connection) {
      // A key's first failure has no row for FOR UPDATE to lock, so one with zero counts goes in
      // first. On a conflict the existing counts stay as they are.
      connection.run(
          "INSERT INTO attempt_counts (scope, key, failures, last_failure_ms, next_allowed_ms) "
          "VALUES ($1, $2, 0, 0, 0) ON CONFLICT DO NOTHING",
          {P::text(scope_), P::text(key)});
      const PgResult row = connection.run(
          "SELECT failures, last_failure_ms, next_allowed_ms FROM attempt_counts "
          "WHERE scope = $1 AND key = $2 FOR UPDATE",
          {P::text(scope_), P::text(key)});
      auto failures = static_cast<int>(row.int64(0, 0));
      const std::int64_t last_failure = row.int64(0, 1);
      std::int64_t next_allowed = row.int64(0, 2);
      // Leaves before the UPDATE, so repeated tries during a wait neither lengthen it nor add to
      // the failures.
      if (unless_waiting && next_allowed > now) return wait_until(next_allowed, now);
      // Only a gap longer than the window clears the count; this attempt then counts as failure 1.
      // A gap of exactly the window still adds to the old count.
      if (failures > 0 && now - last_failure > ms(policy_.window)) {
        failures = 0;
        next_allowed = 0;
      }
      failures += 1;
      const seconds earned = wait_after_failures(policy_, failures);
      if (earned.count() > 0) next_allowed = now + ms(earned);
      connection.run(
          "UPDATE attempt_counts SET failures = $3, last_failure_ms = $4, next_allowed_ms = $5 "
          "WHERE scope = $1 AND key = $2",
          {P::text(scope_), P::text(key), P::number(failures), P::number(now),
           P::number(next_allowed)});
      // Zero means the attempt was counted and may go ahead, even if it has just earned a wait:
      // that wait applies to the next one.
      return seconds(0);
    });
    // Every 1000th call on this counter sweeps, refused calls included. It runs after the
    // transaction, so the key's row lock is no longer held.
    if (++counted_ % 1000 == 0) drop_stale(now);
    return wait;
  }

  // Both conditions must hold: a row whose wait lasts longer than the window is kept until the
  // wait is over, or deleting it would let the key in early.
  void drop_stale(std::int64_t now) {
    database_.run([&](PgConnection& connection) {
      connection.run(
          "DELETE FROM attempt_counts WHERE scope = $1 AND last_failure_ms < $2 AND "
          "next_allowed_ms <= $3",
          {P::text(scope_), P::number(now - ms(policy_.window)), P::number(now)});
    });
  }

  PgDatabase& database_;
  const std::string scope_;
  const AttemptPolicy policy_;
  std::atomic<std::uint64_t> counted_{0};
};

}  // namespace

PgLimitStore::PgLimitStore(PgDatabase& database) : database_(database) {}

std::unique_ptr<AttemptCounter> PgLimitStore::attempt_counter(const std::string& scope,
                                                              const AttemptPolicy& policy) {
  return std::make_unique<PgAttemptCounter>(database_, scope, policy);
}

}  // namespace quorvex::server
