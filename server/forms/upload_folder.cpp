/*
 * Stores uploads under a name built from form, UTC date, random token and detected type. Bytes go
 * to a ".part" file that is renamed once written, so a final name never shows a half-written file.
 */
#include "forms/upload_folder.hpp"

#include <ctime>
#include <fstream>
#include <stdexcept>

#include "crypto/tokens.hpp"

namespace quorvex::server {

UploadFolder::UploadFolder(std::filesystem::path dir) : dir_(std::move(dir)) {}

std::string UploadFolder::save(std::string_view form, std::string_view bytes, FileKind kind) const {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char date[16];
  std::strftime(date, sizeof date, "%Y%m%d", &utc);
  std::string name = std::string(form) + "-" + date + "-" + new_token().substr(0, 24) + "." +
                     std::string(file_extension(kind));
  const auto partial = dir_ / (name + ".part");
  {
    std::ofstream out(partial, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing first brings buffered write errors, such as a full disk, into the stream state
    // tested next.
    out.flush();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      throw std::runtime_error("cannot write to the uploads folder " + dir_.string());
    }
  }
  std::filesystem::rename(partial, dir_ / name);
  return name;
}

void UploadFolder::remove(const std::string& stored_name) const {
  std::error_code ignored;
  // The error code keeps a missing file or failed removal from throwing.
  std::filesystem::remove(dir_ / stored_name, ignored);
}

}  // namespace quorvex::server
