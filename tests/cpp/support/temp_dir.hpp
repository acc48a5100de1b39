// A fresh folder below the system's temporary folder, removed with the object.
#pragma once

#include <filesystem>
#include <string_view>

namespace quorvex::testing {

class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }

  // Writes `content` to path()/relative, creating folders on the way.
  std::filesystem::path write(const std::filesystem::path& relative,
                              std::string_view content) const;

 private:
  std::filesystem::path path_;
};

}  // namespace quorvex::testing

// The store and server suites name it from their own namespaces.
namespace quorvex::store::testing {
using quorvex::testing::TempDir;
}
namespace quorvex::server::testing {
using quorvex::testing::TempDir;
}
