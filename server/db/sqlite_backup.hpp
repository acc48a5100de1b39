// A consistent copy of the SQLite database while the server keeps running
// (SQLite's online backup: readers and writers go on meanwhile).
#pragma once

#include <filesystem>

namespace quorvex::server {

// Copies `database` to `target` (written beside it as "<target>.part", then
// renamed, so a half-done copy never carries the final name). Refuses to
// replace an existing file. Throws std::runtime_error.
void backup_sqlite(const std::filesystem::path& database, const std::filesystem::path& target);

}  // namespace quorvex::server
