// What the previous run embedded, so the next run reuses the compressed bytes
// of files that did not change and skips the work when nothing changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvex::embed {

struct ManifestEntry {
  std::string key;
  std::uint64_t source_size = 0;
  std::int64_t source_modified = 0;
  std::uint64_t offset = 0;   // in the blob
  std::uint64_t size = 0;     // stored
  bool stored_as_is = false;  // the file's own bytes rather than a Brotli stream
  bool operator==(const ManifestEntry&) const = default;
};

// The entries of the manifest file, or an empty list when it is missing,
// unreadable or written by another version of the tool.
std::vector<ManifestEntry> read_manifest(const std::filesystem::path& path);

std::string manifest_text(const std::vector<ManifestEntry>& entries);

}  // namespace quorvex::embed
