// Keeps uploaded files in the data directory's uploads/ folder under names the
// server makes up; nothing of the sender's file name reaches the file system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "forms/upload_types.hpp"

namespace quorvex::server {

class UploadFolder {
 public:
  explicit UploadFolder(std::filesystem::path dir);

  // Writes the bytes and returns the stored name ("applicant-20250601-0a1b….pdf").
  std::string save(std::string_view form, std::string_view bytes, FileKind kind) const;
  void remove(const std::string& stored_name) const;

 private:
  std::filesystem::path dir_;
};

}  // namespace quorvex::server
