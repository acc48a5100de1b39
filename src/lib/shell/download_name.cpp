#include "download_name.hpp"

namespace quorvex::shell {

std::string plain_file_name(std::string_view suggested) {
  // Only the last path component counts, with either separator.
  const std::size_t slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) {
    suggested.remove_prefix(slash + 1);
  }
  std::string name;
  for (const char c : suggested) {
    const auto byte = static_cast<unsigned char>(c);
    name += (byte < 0x20 || byte == 0x7f) ? '_' : c;
  }
  // Leading dots would hide the file (and "." / ".." name folders); trailing
  // spaces and dots are trimmed as file managers do.
  const std::size_t first = name.find_first_not_of(". ");
  const std::size_t last = name.find_last_not_of(". ");
  if (first == std::string::npos) {
    return "download";
  }
  return name.substr(first, last - first + 1);
}

std::string numbered_file_name(std::string_view name, int attempt) {
  if (attempt <= 0) {
    return std::string(name);
  }
  const std::size_t dot = name.rfind('.');
  const bool has_extension = dot != std::string_view::npos && dot > 0;
  const std::string_view stem = has_extension ? name.substr(0, dot) : name;
  const std::string_view extension = has_extension ? name.substr(dot) : std::string_view{};
  return std::string(stem) + " (" + std::to_string(attempt) + ")" + std::string(extension);
}

}  // namespace quorvex::shell
