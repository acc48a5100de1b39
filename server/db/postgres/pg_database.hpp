// The shared PostgreSQL database: a small pool of connections (a request
// waits for a free one rather than opening more), transactions around the
// work that needs them, and the schema brought up to date once at start.
// A connection that broke (the server restarted, the network dropped) is
// thrown away and replaced on the next lease.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "db/postgres/pg_connection.hpp"

namespace quorvex::server {

class PgDatabase {
 public:
  // Connects, then migrates under an advisory lock (so two servers starting
  // together migrate once). Throws PgError.
  PgDatabase(std::string url, std::size_t pool_size = 8);

  // Runs `work(connection)` inside BEGIN … COMMIT; rolls back when it throws.
  template <typename Work>
  auto transaction(Work&& work) {
    return with_fresh_retry([&](PgConnection& connection) {
      connection.execute("BEGIN");
      try {
        if constexpr (std::is_void_v<decltype(work(connection))>) {
          work(connection);
          connection.execute("COMMIT");
        } else {
          auto result = work(connection);
          connection.execute("COMMIT");
          return result;
        }
      } catch (...) {
        try {
          if (connection.usable()) connection.execute("ROLLBACK");
        } catch (const PgError&) {
          // The connection is gone; the lease drops it.
        }
        throw;
      }
    });
  }

  // Runs `work(connection)` outside a transaction (each statement commits itself).
  template <typename Work>
  auto run(Work&& work) {
    return with_fresh_retry(work);
  }

  const std::string& url() const { return url_; }

 private:
  // An idle connection may have died unnoticed (the database restarted). When
  // the very first statement fails because the connection is gone, nothing
  // was done: the work runs once more, on a new connection.
  template <typename Work>
  auto with_fresh_retry(Work&& work) {
    {
      Lease lease(*this);
      PgConnection& connection = lease.connection();
      const std::uint64_t before = connection.succeeded();
      try {
        return work(connection);
      } catch (const PgError&) {
        if (connection.usable() || connection.succeeded() != before) throw;
      }
    }
    drop_idle();  // they died with this one, most likely
    Lease lease(*this);
    return work(lease.connection());
  }

  void drop_idle();

  class Lease {
   public:
    explicit Lease(PgDatabase& database);
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease();
    PgConnection& connection() { return *connection_; }

   private:
    PgDatabase& database_;
    std::unique_ptr<PgConnection> connection_;
  };

  std::string url_;
  std::size_t pool_size_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<PgConnection>> idle_;
  std::size_t open_ = 0;  // idle and leased
};

}  // namespace quorvex::server
