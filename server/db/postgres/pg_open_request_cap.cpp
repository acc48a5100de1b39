/*
 * Limits how many requests a user may have open at once, with one ai_leases row per open request
 * and an expiry on each. Taking a lease counts and inserts in one transaction; giving it back only
 * queues its id, so the caller does not wait for the database. A keeper thread deletes queued ids
 * and renews the leases still held. The mutex guards held_, given_back_ and stopping_, and is
 * released during database work.
 */
#include "db/postgres/pg_open_request_cap.hpp"

#include <iostream>
#include <utility>

namespace quorvex::server {
namespace {

using P = PgParam;

std::int64_t wall_clock_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// "{3,17,42}": a bigint[] parameter.
std::string id_array(const std::vector<std::int64_t>& ids) {
  // Appended piece by piece, not `(i ? "," : "") + std::to_string(…)`: GCC 12
  // at -O3 reports a false -Wrestrict inside libstdc++ for that temporary.
  std::string text(1, '{');
  // No ids give "{}", an empty array that matches no row.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) text.push_back(',');
    text.append(std::to_string(ids[i]));
  }
  text.push_back('}');
  return text;
}

}  // namespace

PgOpenRequestCap::PgOpenRequestCap(PgDatabase& database, int per_user,
                                   std::chrono::seconds lease_life)
    : database_(database), per_user_(per_user), lease_life_(lease_life) {
  // Started in the constructor's body, after the initializers have set lease_life_, which the
  // thread reads at once.
  keeper_ = std::thread([this] { keep_leases(); });
}

PgOpenRequestCap::~PgOpenRequestCap() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Leases still held are queued in the same locked step that sets stopping_, so the keeper's
    // last pass tries to delete them before join returns.
    given_back_.insert(given_back_.end(), held_.begin(), held_.end());
    held_.clear();
  }
  wake_.notify_all();
  keeper_.join();
}

std::vector<std::int64_t> PgOpenRequestCap::take_given_back() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(given_back_, {});
}

void PgOpenRequestCap::delete_given_back(PgConnection& connection,
                                         const std::vector<std::int64_t>& leases) {
  if (leases.empty()) return;
  connection.run("DELETE FROM ai_leases WHERE id = ANY($1::bigint[])", {P::text(id_array(leases))});
}

std::optional<std::int64_t> PgOpenRequestCap::try_take(std::int64_t user) {
  std::vector<std::int64_t> given_back = take_given_back();
  try {
    const auto lease =
        database_.transaction([&](PgConnection& connection) -> std::optional<std::int64_t> {
          // The ids have already left the shared queue, so if this transaction fails the catch
          // block must put them back.
          delete_given_back(connection, given_back);
          // Parallel requests of one user count one after the other.
          connection.run("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))",
                         {P::text("open ai requests:" + std::to_string(user))});
          const std::int64_t now = wall_clock_ms();
          // Expired rows go before the count, so leases of a server that stopped without deleting
          // them do not block the user for good.
          connection.run("DELETE FROM ai_leases WHERE user_id = $1 AND expires_at_ms <= $2",
                         {P::number(user), P::number(now)});
          const PgResult open = connection.run("SELECT count(*) FROM ai_leases WHERE user_id = $1",
                                               {P::number(user)});
          // With a limit of 3, two open leases let a third in, while three give nullopt. That
          // return still commits the deletions above.
          if (open.int64(0, 0) >= per_user_) return std::nullopt;
          const PgResult taken = connection.run(
              "INSERT INTO ai_leases (user_id, expires_at_ms) VALUES ($1, $2) RETURNING id",
              {P::number(user), P::number(now + lease_life_.count())});
          return taken.int64(0, 0);
        });
    if (lease) {
      std::lock_guard<std::mutex> lock(mutex_);
      held_.insert(*lease);
    }
    return lease;
  } catch (...) {
    // Not deleted: the keeper tries again.
    std::lock_guard<std::mutex> lock(mutex_);
    given_back_.insert(given_back_.end(), given_back.begin(), given_back.end());
    throw;
  }
}

void PgOpenRequestCap::give_back(std::int64_t lease) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An id that is unknown or already given back is ignored, so a second call queues nothing.
    if (held_.erase(lease) == 0) return;
    given_back_.push_back(lease);
  }
  wake_.notify_all();
}

void PgOpenRequestCap::keep_leases() {
  // A 90-second lease is renewed about every 30 seconds, so one failed renewal leaves time for
  // another before it expires.
  const auto renew_every = lease_life_ / 3;
  auto next_renewal = std::chrono::steady_clock::now() + renew_every;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait_until(lock, next_renewal, [&] { return stopping_ || !given_back_.empty(); });
    // Takes the queue and copies the held ids under the lock, so that try_take and give_back need
    // not wait for the queries below.
    std::vector<std::int64_t> given_back = std::exchange(given_back_, {});
    const bool renew = std::chrono::steady_clock::now() >= next_renewal && !held_.empty();
    const std::vector<std::int64_t> held(held_.begin(), held_.end());
    const bool stopping = stopping_;
    lock.unlock();
    if (!given_back.empty() || renew) {
      try {
        // Runs without a transaction, so the deletion stands even if the renewal after it fails.
        database_.run([&](PgConnection& connection) {
          delete_given_back(connection, given_back);
          if (renew) {
            connection.run(
                "UPDATE ai_leases SET expires_at_ms = $1 WHERE id = ANY($2::bigint[])",
                {P::number(wall_clock_ms() + lease_life_.count()), P::text(id_array(held))});
          }
        });
      } catch (const std::exception& error) {
        // What is not deleted runs out with its lease: nothing is lost but time.
        std::cerr << "quorvex-server: open AI request leases: " << error.what() << std::endl;
      }
    }
    lock.lock();
    if (std::chrono::steady_clock::now() >= next_renewal) {
      next_renewal = std::chrono::steady_clock::now() + renew_every;
    }
    // Tests the copy read before the pass, not stopping_ itself: if the stop came during the
    // queries, one more round handles the ids queued with it.
    if (stopping) return;
  }
}

}  // namespace quorvex::server
