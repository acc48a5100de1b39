/*
 * Hands pooled connections to one lease at a time and takes them back when the lease ends. A lease
 * prefers an idle connection, opens a new one while fewer than pool_size_ are open, and otherwise
 * waits on returned_. The mutex guards idle_ and open_, which must change together.
 */
#include "db/postgres/pg_database.hpp"

#include "db/postgres/pg_schema.hpp"

namespace quorvex::server {

PgDatabase::PgDatabase(std::string url, std::size_t pool_size)
    : url_(std::move(url)), pool_size_(pool_size) {
  auto connection = std::make_unique<PgConnection>(url_);
  migrate_pg_schema(*connection);
  idle_.push_back(std::move(connection));
  open_ = 1;
}

void PgDatabase::drop_idle() {
  std::lock_guard lock(mutex_);
  open_ -= idle_.size();
  idle_.clear();
}

PgDatabase::Lease::Lease(PgDatabase& database) : database_(database) {
  {
    std::unique_lock lock(database_.mutex_);
    database_.returned_.wait(
        lock, [&] { return !database_.idle_.empty() || database_.open_ < database_.pool_size_; });
    if (!database_.idle_.empty()) {
      connection_ = std::move(database_.idle_.back());
      database_.idle_.pop_back();
      return;
    }
    // Claims the place before connecting, so the slow connect runs without the mutex and parallel
    // leases still cannot exceed pool_size_.
    ++database_.open_;
  }
  try {
    connection_ = std::make_unique<PgConnection>(database_.url_);
  } catch (...) {
    // A constructor that throws gets no destructor call, so the claimed place is given up here and
    // a waiter is woken to use it.
    std::lock_guard lock(database_.mutex_);
    --database_.open_;
    database_.returned_.notify_one();
    throw;
  }
}

PgDatabase::Lease::~Lease() {
  std::lock_guard lock(database_.mutex_);
  if (connection_->usable()) {
    database_.idle_.push_back(std::move(connection_));
  } else {
    --database_.open_;  // broken: the next lease opens a fresh one
  }
  database_.returned_.notify_one();
}

}  // namespace quorvex::server
