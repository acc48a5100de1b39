/*
 * Reads whole files and replaces them only when their bytes differ, so that timestamps of
 * unchanged outputs stay as they were.
 */
#include "output_file.hpp"

#include <array>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace quorvex::embed {
namespace fs = std::filesystem;

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  std::error_code error;
  if (const auto size = fs::file_size(path, error); !error) bytes.reserve(size);
  std::array<char, 1 << 16> buffer;
  // The last, short block makes `read` fail but still leaves bytes to append, hence the `gcount`
  // test.
  while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
    bytes.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool write_if_changed(const fs::path& path, std::string_view content) {
  std::error_code error;
  // Comparing sizes first avoids reading a file that must differ anyway.
  if (fs::file_size(path, error) == content.size() && !error) {
    if (const auto old = read_file(path); old && *old == content) return false;
  }
  fs::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the buffer, so a full disk shows up in the check below, before the old file
    // is replaced.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  fs::rename(temporary, path);
  return true;
}

}  // namespace quorvex::embed
