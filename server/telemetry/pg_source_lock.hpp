// With several servers on one PostgreSQL database, the right to poll one
// source: a session-level advisory lock, held on a connection the pollers
// keep for their locks alone, so it lasts exactly as long as this server's
// link to the database. When the server dies, the database drops the
// session and the locks with it, and the next server to try takes the
// sources over. One connection carries every source's lock of this server
// (a thousand meters must not need a thousand connections).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "db/postgres/pg_connection.hpp"

namespace quorvex::server::telemetry {

// The connection the locks live on; thread-safe.
class PgLockSession {
 public:
  // Connects lazily: a database that is away at start is tried again later.
  explicit PgLockSession(std::string url) : url_(std::move(url)) {}

  // Runs `work(connection, session)` with the connection, (re)connecting
  // first; `session` counts connections, so that a lock taken on an earlier
  // one is known to be gone. A PgError drops the connection and is rethrown.
  template <typename Work>
  auto with_connection(Work&& work) {
    std::lock_guard lock(mutex_);
    try {
      if (connection_ && !connection_->usable()) connection_.reset();
      if (!connection_) {
        connection_ = std::make_unique<PgConnection>(url_);
        ++session_;
      }
      return work(*connection_, session_);
    } catch (const PgError&) {
      connection_.reset();
      throw;
    }
  }

 private:
  const std::string url_;
  std::mutex mutex_;
  std::unique_ptr<PgConnection> connection_;
  std::uint64_t session_ = 0;
};

class PgSourceLock {
 public:
  PgSourceLock(PgLockSession& session, std::string source_id)
      : session_(session), source_id_(std::move(source_id)) {}

  // Takes the lock if nobody holds it, or confirms that this server still
  // does (a lost connection loses the lock). One round trip; never throws.
  bool check();
  // What the last check() found, without asking the database.
  bool held() const { return held_.load(); }

 private:
  PgLockSession& session_;
  const std::string source_id_;
  std::uint64_t held_in_session_ =
      0;  // the session the lock was taken in (under the session's mutex)
  std::atomic<bool> held_{false};
};

}  // namespace quorvex::server::telemetry
