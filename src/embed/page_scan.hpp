// Finding the files of a page-set folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvex::embed {

struct PageFile {
  std::string key;  // "/pages/app.html": the path below the folder, UTF-8, case kept
  std::filesystem::path path;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // file clock ticks; only ever compared for equality
};

// Every regular file below `root` (links to files followed, linked folders not
// entered), sorted by key. Throws std::runtime_error on an unreadable folder.
std::vector<PageFile> scan_pages(const std::filesystem::path& root);

}  // namespace quorvex::embed
