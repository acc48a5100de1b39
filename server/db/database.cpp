#include "db/database.hpp"

#include "db/schema.hpp"

namespace quorvex::server {

Database::Database(std::filesystem::path file)
    : file_(std::move(file)), writer_(std::make_unique<Connection>(file_)) {
  std::lock_guard lock(writer_mutex_);
  migrate_schema(*writer_);
}

Database::Transaction::Transaction(Connection& connection) : connection_(connection) {
  // IMMEDIATE takes the write lock up front: a deferred transaction that later
  // wants to write could fail at once instead of waiting for the lock.
  connection_.exec("BEGIN IMMEDIATE");
}

Database::Transaction::~Transaction() {
  if (!done_) {
    try {
      connection_.exec("ROLLBACK");
    } catch (const SqliteError&) {
      // The transaction is already gone (SQLite rolled it back itself).
    }
  }
}

void Database::Transaction::commit() {
  connection_.exec("COMMIT");
  done_ = true;
}

Database::ReaderLease::ReaderLease(Database& database) : database_(database) {
  {
    std::lock_guard lock(database_.readers_mutex_);
    if (!database_.idle_readers_.empty()) {
      connection_ = std::move(database_.idle_readers_.back());
      database_.idle_readers_.pop_back();
    }
  }
  if (!connection_) connection_ = std::make_unique<Connection>(database_.file_);
}

Database::ReaderLease::~ReaderLease() {
  std::lock_guard lock(database_.readers_mutex_);
  database_.idle_readers_.push_back(std::move(connection_));
}

}  // namespace quorvex::server
