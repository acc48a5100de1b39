// The kinds of file the website forms accept, recognised by their content
// (the name and the declared type of an upload are the sender's to choose).
#pragma once

#include <optional>
#include <string_view>

namespace quorvex::server {

enum class FileKind { pdf, png, jpeg, doc, docx };

// The kind the bytes are, or nothing when they are none of these.
std::optional<FileKind> detect_file_kind(std::string_view bytes);

// "pdf", "png", "jpg", "doc", "docx": the extension a stored file gets.
std::string_view file_extension(FileKind kind);
std::string_view mime_type(FileKind kind);

}  // namespace quorvex::server
