// The server's SQLite database: one writer connection used by one thread at a
// time (so requests queue for it instead of failing with "database is
// locked"), and a pool of reader connections, which WAL lets run beside the writer.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "db/sqlite.hpp"

namespace quorvex::server {

class Database {
 public:
  // Opens (creating when needed) the file and brings its schema up to date.
  explicit Database(std::filesystem::path file);

  // Runs `work(connection)` inside BEGIN IMMEDIATE … COMMIT; rolls back when it throws.
  template <typename Work>
  auto write(Work&& work) {
    std::lock_guard lock(writer_mutex_);
    Transaction transaction(*writer_);
    if constexpr (std::is_void_v<decltype(work(*writer_))>) {
      work(*writer_);
      transaction.commit();
    } else {
      auto result = work(*writer_);
      transaction.commit();
      return result;
    }
  }

  // Runs `work(connection)` on a reader connection.
  template <typename Work>
  auto read(Work&& work) {
    ReaderLease lease(*this);
    return work(lease.connection());
  }

 private:
  class Transaction {
   public:
    explicit Transaction(Connection& connection);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    void commit();

   private:
    Connection& connection_;
    bool done_ = false;
  };

  class ReaderLease {
   public:
    explicit ReaderLease(Database& database);
    ReaderLease(const ReaderLease&) = delete;
    ReaderLease& operator=(const ReaderLease&) = delete;
    ~ReaderLease();
    Connection& connection() { return *connection_; }

   private:
    Database& database_;
    std::unique_ptr<Connection> connection_;
  };

  std::filesystem::path file_;
  std::mutex writer_mutex_;
  std::unique_ptr<Connection> writer_;
  std::mutex readers_mutex_;
  std::vector<std::unique_ptr<Connection>> idle_readers_;
};

}  // namespace quorvex::server
