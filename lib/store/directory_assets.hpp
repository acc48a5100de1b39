// An asset source over a page-set folder on disk, files served as they are.
// The folder is indexed once: a request can only reach files found by that
// scan, never a path it spells itself.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "store/asset_store.hpp"

namespace quorvex::store {

class DirectoryAssets final : public AssetSource {
 public:
  // Indexes every regular file below `root` under its key ("/pages/app.html").
  // Symbolic links are followed only to regular files inside `root`; linked
  // folders are not entered. Throws std::runtime_error when `root` cannot be read.
  explicit DirectoryAssets(const std::filesystem::path& root);

  // The file's current bytes; nothing when the key was not indexed or the
  // file can no longer be read.
  std::optional<std::string> load(std::string_view key) const override;

  std::size_t size() const noexcept { return files_.size(); }

 private:
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept {
      return std::hash<std::string_view>{}(key);
    }
  };
  std::unordered_map<std::string, std::filesystem::path, KeyHash, std::equal_to<>> files_;
};

}  // namespace quorvex::store
