/*
 * Copies a live SQLite database page by page through SQLite's backup interface into a temporary
 * file, then gives that file its final name. Both connections sit in owning handles inside an
 * inner block, so they are closed before the rename and also when an exception leaves the block.
 * The rename is reached only after SQLite reports the copy as done.
 */
#include "db/sqlite_backup.hpp"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace quorvex::server {
namespace {

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Handle = std::unique_ptr<sqlite3, Closer>;

Handle open(const std::filesystem::path& file, int flags) {
  sqlite3* raw = nullptr;
  const int status = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  // Ownership is taken before the status check because SQLite usually hands back a connection even
  // when opening fails; it must still be closed, and it holds the error text.
  Handle handle(raw);
  if (status != SQLITE_OK) {
    throw std::runtime_error("cannot open " + file.string() + ": " +
                             (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(status)));
  }
  sqlite3_busy_timeout(raw, 5000);
  return handle;
}

}  // namespace

void backup_sqlite(const std::filesystem::path& database, const std::filesystem::path& target) {
  namespace fs = std::filesystem;
  if (fs::exists(target)) throw std::runtime_error(target.string() + " already exists");
  const fs::path partial = target.string() + ".part";
  // A partial file left by an interrupted run would otherwise be opened as the copy's destination.
  fs::remove(partial);
  {
    Handle source = open(database, SQLITE_OPEN_READONLY);
    Handle copy = open(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source.get(), "main");
    if (!backup) {
      throw std::runtime_error(std::string("backup cannot start: ") + sqlite3_errmsg(copy.get()));
    }
    // Small steps, so that the server's writers are never held for long.
    int status = SQLITE_OK;
    // Each step copies up to 256 pages. A busy or locked database is not a failure: the loop waits
    // 20 ms and tries again, with no limit on the tries. Any other status ends it.
    do {
      status = sqlite3_backup_step(backup, 256);
      if (status == SQLITE_BUSY || status == SQLITE_LOCKED) sqlite3_sleep(20);
    } while (status == SQLITE_OK || status == SQLITE_BUSY || status == SQLITE_LOCKED);
    // Releases the backup object on success and failure alike, while both connections are still
    // open.
    sqlite3_backup_finish(backup);
    if (status != SQLITE_DONE) {
      fs::remove(partial);
      throw std::runtime_error(std::string("backup failed: ") + sqlite3_errstr(status));
    }
  }
  fs::rename(partial, target);
}

}  // namespace quorvex::server
