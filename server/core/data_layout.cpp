#include "core/data_layout.hpp"

#include <stdexcept>

namespace quorvex::server {

DataLayout::DataLayout(const std::filesystem::path& data_dir)
    : root(data_dir),
      database(data_dir / "quorvex.db"),
      uploads(data_dir / "uploads"),
      outbox(data_dir / "outbox") {}

void DataLayout::create() const {
  namespace fs = std::filesystem;
  for (const fs::path& dir : {root, uploads, outbox}) {
    std::error_code error;
    const bool created = fs::create_directories(dir, error);
    if (error) {
      throw std::runtime_error("cannot create the data directory " + dir.string() + ": " +
                               error.message());
    }
    if (created) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, error);
  }
}

}  // namespace quorvex::server
