// With several servers on one PostgreSQL database, the right to poll one
// source: a session-level advisory lock held on a connection of its own, so
// it lasts exactly as long as this server's link to the database. When the
// server dies, the database drops the session and the lock with it, and the
// next server to try takes the source over.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "db/postgres/pg_connection.hpp"

namespace quorvex::server::telemetry {

class PgSourceLock {
 public:
  // Connects lazily: a database that is away at start is tried again on check().
  PgSourceLock(std::string url, std::string source_id);

  // Takes the lock if nobody holds it, or confirms that this server still
  // does (a lost connection loses the lock). One round trip; never throws.
  bool check();
  // What the last check() found, without asking the database.
  bool held() const { return held_.load(); }

 private:
  const std::string url_;
  const std::string source_id_;
  std::mutex mutex_;  // one check at a time on the connection
  std::unique_ptr<PgConnection> connection_;
  std::atomic<bool> held_{false};
};

}  // namespace quorvex::server::telemetry
