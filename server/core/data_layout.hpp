// What lives in the data directory: the database, uploaded files, the mail outbox.
#pragma once

#include <filesystem>

namespace quorvex::server {

struct DataLayout {
  std::filesystem::path root;
  std::filesystem::path database;  // quorvex.db (with its -wal and -shm files)
  std::filesystem::path uploads;   // files sent with website forms
  std::filesystem::path outbox;    // mails kept as .eml files when SMTP is not configured

  explicit DataLayout(const std::filesystem::path& data_dir);

  // Creates the folders (readable by this user only: they hold password
  // hashes and people's submissions). Throws std::runtime_error.
  void create() const;
};

}  // namespace quorvex::server
