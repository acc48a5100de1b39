// How many AI requests one user may have open at a time (a stream holds its
// place for minutes). One server counts in memory (UserOpenRequests); several
// servers on one PostgreSQL database count there together, with leases that
// expire, so that the places of a server that died come back by themselves.
#pragma once

#include <cstdint>
#include <optional>

namespace quorvex::server {

class OpenRequestCap {
 public:
  virtual ~OpenRequestCap() = default;
  // A lease on one of `user`'s places, or nothing while they are all taken.
  // May block on the database: call it from a blocking pool.
  virtual std::optional<std::int64_t> try_take(std::int64_t user) = 0;
  // Gives a lease back, once. Never blocks: safe on any thread.
  virtual void give_back(std::int64_t lease) = 0;
};

}  // namespace quorvex::server
