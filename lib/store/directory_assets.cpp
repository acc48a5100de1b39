/*
 * Serves assets from a folder that is scanned once, at construction. The scan maps each accepted
 * file's key to its path on disk; loading looks the key up and reads the file afresh, so edits
 * show up but files added later do not.
 */
#include "store/directory_assets.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace quorvex::store {
namespace fs = std::filesystem;
namespace {

// Compares whole path components, so /data/pages2 is not inside /data/pages. Both paths must be
// canonical, or ".." and links would mislead it.
bool is_inside(const fs::path& path, const fs::path& root) {
  return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

// The file a directory entry stands for, or nothing when it is not a regular
// file inside `root` (a link pointing elsewhere, a device, a socket...).
std::optional<fs::path> file_inside(const fs::directory_entry& entry, const fs::path& root) {
  std::error_code error;
  // Looks at the entry itself without following a link, so links reach the stricter check below.
  const fs::file_status status = entry.symlink_status(error);
  if (error) return std::nullopt;
  if (fs::is_regular_file(status)) return entry.path();
  if (!fs::is_symlink(status)) return std::nullopt;
  const fs::path target = fs::canonical(entry.path(), error);
  if (error || !fs::is_regular_file(target, error) || !is_inside(target, root)) {
    return std::nullopt;
  }
  return target;
}

}  // namespace

DirectoryAssets::DirectoryAssets(const fs::path& root_path) {
  std::error_code error;
  // Resolved first because link targets are compared with it in canonical form.
  const fs::path root = fs::canonical(root_path, error);
  if (error || !fs::is_directory(root)) {
    throw std::runtime_error("page folder " + root_path.string() + " is not a readable folder");
  }
  fs::recursive_directory_iterator it(root, error), end;
  // A failed increment ends the loop with `error` set, which the check after it turns into an
  // exception instead of a partial index.
  for (; !error && it != end; it.increment(error)) {
    const auto file = file_inside(*it, root);
    if (!file) continue;
    // The key comes from the entry's own path, so a link is requested by its own name while the
    // stored path is its target.
    const std::string relative = it->path().lexically_relative(root).generic_string();
    std::string key;
    key.reserve(relative.size() + 1);
    key.push_back('/');
    key.append(relative);
    files_.emplace(std::move(key), *file);
  }
  if (error) {
    throw std::runtime_error("cannot scan page folder " + root.string() + ": " + error.message());
  }
}

std::optional<std::string> DirectoryAssets::load(std::string_view key) const {
  const auto found = files_.find(key);
  if (found == files_.end()) return std::nullopt;
  std::ifstream in(found->second, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  std::array<char, 1 << 16> buffer;
  // The last, short read fails but still delivers bytes, hence the count: 70000 bytes arrive as
  // 65536 and then 4464.
  while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
    bytes.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  // Reaching the end also fails the read; only `bad` marks a real read error, and partial bytes
  // are then dropped.
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace quorvex::store
