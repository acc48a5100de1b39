// What lives in the data directory: the database, uploaded files, the mail outbox.
#pragma once

#include <filesystem>

namespace quorvex::server {

struct DataLayout {
  std::filesystem::path root;
  std::filesystem::path database;    // quorvex.db (with its -wal and -shm files)
  std::filesystem::path uploads;     // files sent with website forms
  std::filesystem::path outbox;      // mails kept as .eml files when SMTP is not configured
  std::filesystem::path mail_queue;  // mails waiting for (another) SMTP attempt

  explicit DataLayout(const std::filesystem::path& data_dir);

  // Creates the folders and makes everything private (see below). Throws
  // std::runtime_error.
  void create() const;

  // Everything this process creates from now on is readable by this user only
  // (umask 077: the database holds password hashes, uploads and mails hold
  // people's submissions), whatever the mode of a data directory that already
  // existed; files an older version left readable to others are tightened.
  void make_private() const;
};

}  // namespace quorvex::server
