/*
 * Derives the paths inside the data directory from its root and restricts access to their owner.
 * create() tightens first, so that the process's file mask is in force before any folder is made.
 * A folder that cannot be created throws, while errors in changing permissions are ignored.
 */
#include "core/data_layout.hpp"

#include <sys/stat.h>

#include <stdexcept>

namespace quorvex::server {

DataLayout::DataLayout(const std::filesystem::path& data_dir)
    : root(data_dir),
      database(data_dir / "quorvex.db"),
      uploads(data_dir / "uploads"),
      outbox(data_dir / "outbox"),
      mail_queue(data_dir / "mail-queue") {}

namespace {

namespace fs = std::filesystem;

constexpr auto kGroupAndOthers = fs::perms::group_all | fs::perms::others_all;

void remove_group_and_other_access(const fs::path& path) {
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  if (error || fs::is_symlink(status)) return;  // never follow a link out of the folder
  if ((status.permissions() & kGroupAndOthers) != fs::perms::none) {
    fs::permissions(path, kGroupAndOthers, fs::perm_options::remove, error);
  }
}

}  // namespace

void DataLayout::make_private() const {
  umask(077);
  // SQLite appends these suffixes to the whole file name, as in quorvex.db-wal, and the side files
  // can hold the same data as the database.
  const fs::path database_files[] = {database, fs::path(database.string() + "-wal"),
                                     fs::path(database.string() + "-shm"),
                                     fs::path(database.string() + "-journal")};
  for (const fs::path& file : database_files) remove_group_and_other_access(file);
  // The root is not in this list: only its contents are tightened.
  for (const fs::path& dir : {uploads, outbox, mail_queue}) {
    std::error_code error;
    if (!fs::is_directory(dir, error)) continue;
    remove_group_and_other_access(dir);
    for (auto it = fs::recursive_directory_iterator(dir, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      remove_group_and_other_access(it->path());
    }
  }
}

void DataLayout::create() const {
  make_private();
  for (const fs::path& dir : {root, uploads, outbox, mail_queue}) {
    std::error_code error;
    const bool created = fs::create_directories(dir, error);
    if (error) {
      throw std::runtime_error("cannot create the data directory " + dir.string() + ": " +
                               error.message());
    }
    // Only a folder made here gets mode 700; one that already existed keeps its mode at this
    // point.
    if (created) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, error);
  }
}

}  // namespace quorvex::server
