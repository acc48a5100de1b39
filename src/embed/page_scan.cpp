/*
 * Walks the folder, records the key, size and time of each regular file, and returns them in key
 * order. An error while walking or reading a file's details ends the loop and is thrown after it.
 */
#include "page_scan.hpp"

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace quorvex::embed {
namespace fs = std::filesystem;

std::vector<PageFile> scan_pages(const fs::path& root) {
  std::error_code error;
  if (!fs::is_directory(root, error)) {
    throw std::runtime_error("page folder " + root.string() + " does not exist");
  }
  std::vector<PageFile> files;
  fs::recursive_directory_iterator it(root, error), end;
  for (; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error) || error) continue;  // follows links to files
    PageFile file;
    file.path = it->path();
    // With root `web`, the file `web/pages/app.html` gets the key "/pages/app.html".
    file.key = std::string(1, '/') + file.path.lexically_relative(root).generic_string();
    file.size = it->file_size(error);
    if (!error) file.modified = it->last_write_time(error).time_since_epoch().count();
    if (error) break;
    files.push_back(std::move(file));
  }
  if (error) {
    throw std::runtime_error("cannot scan page folder " + root.string() + ": " + error.message());
  }
  // Directory order is unspecified; sorting gives the same list for the same files.
  std::sort(files.begin(), files.end(),
            [](const PageFile& a, const PageFile& b) { return a.key < b.key; });
  return files;
}

}  // namespace quorvex::embed
