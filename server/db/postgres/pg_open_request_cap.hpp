// The per-user cap on open AI requests kept in the shared PostgreSQL
// database: each open request holds a lease row. A server renews the leases
// it holds every third of their life; a server that died renews nothing, so
// its places come back once its leases run out.
//
// Leases given back are deleted by a thread of this object (give_back must
// not block the thread that ends a stream), and at the latest by this
// server's next try_take, so that a page asking again at once finds its
// place free here.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/open_request_cap.hpp"
#include "db/postgres/pg_database.hpp"

namespace quorvex::server {

class PgOpenRequestCap final : public OpenRequestCap {
 public:
  PgOpenRequestCap(PgDatabase& database, int per_user, std::chrono::seconds lease_life);
  ~PgOpenRequestCap() override;  // gives back what is still held
  PgOpenRequestCap(const PgOpenRequestCap&) = delete;
  PgOpenRequestCap& operator=(const PgOpenRequestCap&) = delete;

  std::optional<std::int64_t> try_take(std::int64_t user) override;
  void give_back(std::int64_t lease) override;

 private:
  void keep_leases();
  // Deletes the leases given back so far (on `connection`, inside the caller's work).
  void delete_given_back(PgConnection& connection, const std::vector<std::int64_t>& leases);
  std::vector<std::int64_t> take_given_back();

  PgDatabase& database_;
  const int per_user_;
  const std::chrono::milliseconds lease_life_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::set<std::int64_t> held_;           // taken here, not given back
  std::vector<std::int64_t> given_back_;  // not yet deleted
  bool stopping_ = false;
  std::thread keeper_;
};

}  // namespace quorvex::server
