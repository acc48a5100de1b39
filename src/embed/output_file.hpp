// Writing generated files without touching those that did not change, so an
// unchanged page set rebuilds and relinks nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex::embed {

// The whole file, or nothing when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// Replaces `path` with `content` (through a temporary file and a rename) unless
// it already holds exactly that. Returns whether it wrote. Throws on failure.
bool write_if_changed(const std::filesystem::path& path, std::string_view content);

}  // namespace quorvex::embed
