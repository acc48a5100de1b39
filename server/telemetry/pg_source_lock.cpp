#include "telemetry/pg_source_lock.hpp"

namespace quorvex::server::telemetry {
namespace {

// The first half of each source's lock key, so that telemetry locks never
// meet another lock of the server's; the second half is the source id's hash.
constexpr const char* kTakeLock = "SELECT pg_try_advisory_lock(72513605, hashtext($1))";
// A session lock lasts as long as its session: a live session still holds it.
constexpr const char* kSessionAlive = "SELECT 1";

}  // namespace

PgSourceLock::PgSourceLock(std::string url, std::string source_id)
    : url_(std::move(url)), source_id_(std::move(source_id)) {}

bool PgSourceLock::check() {
  std::lock_guard lock(mutex_);
  try {
    if (connection_ && !connection_->usable()) connection_.reset();
    if (!connection_) connection_ = std::make_unique<PgConnection>(url_);
    if (held_.load()) {
      connection_->run(kSessionAlive);
    } else {
      held_ = connection_->run(kTakeLock, {PgParam::text(source_id_)}).text(0, 0) == "t";
    }
  } catch (const PgError&) {
    // The database is away: whoever holds the lock, it is not this server now.
    connection_.reset();
    held_ = false;
  }
  return held_.load();
}

}  // namespace quorvex::server::telemetry
