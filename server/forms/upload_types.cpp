#include "forms/upload_types.hpp"

namespace quorvex::server {
namespace {

bool starts_with(std::string_view bytes, std::string_view signature) {
  return bytes.substr(0, signature.size()) == signature;
}

}  // namespace

std::optional<FileKind> detect_file_kind(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (starts_with(bytes, "%PDF-"sv)) return FileKind::pdf;
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n"sv)) return FileKind::png;
  if (starts_with(bytes, "\xFF\xD8\xFF"sv)) return FileKind::jpeg;
  // Word 97-2003: an OLE compound file.
  if (starts_with(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return FileKind::doc;
  // Word 2007+: a ZIP archive holding the main document part. Entry names are
  // stored in the clear, so the part's name shows in the bytes.
  if (starts_with(bytes, "PK\x03\x04"sv) &&
      bytes.find("word/document.xml") != std::string_view::npos &&
      bytes.find("[Content_Types].xml") != std::string_view::npos) {
    return FileKind::docx;
  }
  return std::nullopt;
}

std::string_view file_extension(FileKind kind) {
  switch (kind) {
    case FileKind::pdf:
      return "pdf";
    case FileKind::png:
      return "png";
    case FileKind::jpeg:
      return "jpg";
    case FileKind::doc:
      return "doc";
    case FileKind::docx:
      return "docx";
  }
  return "bin";
}

std::string_view mime_type(FileKind kind) {
  switch (kind) {
    case FileKind::pdf:
      return "application/pdf";
    case FileKind::png:
      return "image/png";
    case FileKind::jpeg:
      return "image/jpeg";
    case FileKind::doc:
      return "application/msword";
    case FileKind::docx:
      return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
  }
  return "application/octet-stream";
}

}  // namespace quorvex::server
