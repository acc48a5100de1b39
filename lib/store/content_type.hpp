// Content types of answered assets: by file signature first, then by the
// requested path's extension.
#pragma once

#include <optional>
#include <string_view>

namespace quorvex::store {

// The type a file's first bytes announce (images, audio, video, archives,
// fonts, documents), or nothing for bytes without a known signature.
std::optional<std::string_view> type_by_signature(std::string_view bytes);

// The type for the text after the last "." of `path`; "text/html" for an
// unknown extension or a path without ".".
std::string_view type_by_extension(std::string_view path);

// The answer's type: a path ending in ".svg" by extension, else a recognised
// signature, else the extension of `requested_path`.
std::string_view content_type_for(std::string_view requested_path, std::string_view body);

}  // namespace quorvex::store
