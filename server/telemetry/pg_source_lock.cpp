#include "telemetry/pg_source_lock.hpp"

namespace quorvex::server::telemetry {
namespace {

// The first half of each source's lock key, so that telemetry locks never
// meet another lock of the server's; the second half is the source id's hash.
constexpr const char* kTakeLock = "SELECT pg_try_advisory_lock(72513605, hashtext($1))";
// A session lock lasts as long as its session: a live session still holds it.
constexpr const char* kSessionAlive = "SELECT 1";

}  // namespace

bool PgSourceLock::check() {
  try {
    held_ = session_.with_connection([&](PgConnection& connection, std::uint64_t session) {
      if (held_.load() && held_in_session_ == session) {
        connection.run(kSessionAlive);
        return true;
      }
      const bool taken = connection.run(kTakeLock, {PgParam::text(source_id_)}).text(0, 0) == "t";
      if (taken) held_in_session_ = session;
      return taken;
    });
  } catch (const PgError&) {
    // The database is away: whoever holds the lock, it is not this server now.
    held_ = false;
  }
  return held_.load();
}

}  // namespace quorvex::server::telemetry
