#include "manifest.hpp"

#include <sstream>

#include "output_file.hpp"

namespace quorvex::embed {
namespace {

// Bump when the compression settings or the format change: old blobs are then
// not reused.
constexpr std::string_view kHeader = "quorvex-embed manifest 2";
// How each value is stored: a Brotli value must never be taken for the file.
constexpr std::string_view kBrotli = "br";
constexpr std::string_view kAsIs = "as-is";

// Keys are written in hex: file names may hold spaces, tabs or line breaks.
std::string to_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    // The cast keeps bytes above 0x7f from becoming negative indexes. '/' is 0x2f, so it is
    // written as "2f".
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

// Appends to `out`, so the caller passes an empty string; after a failure it may hold part of the
// key. Upper-case digits are refused, since `to_hex` writes lower case.
bool from_hex(std::string_view hex, std::string& out) {
  if (hex.size() % 2 != 0) return false;
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = value(hex[i]), low = value(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
  }
  return true;
}

}  // namespace

std::vector<ManifestEntry> read_manifest(const std::filesystem::path& path) {
  const auto text = read_file(path);
  if (!text) return {};
  std::istringstream in(*text);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return {};
  std::vector<ManifestEntry> entries;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string hex_key;
    ManifestEntry entry;
    std::string form;
    if (!(fields >> hex_key >> entry.source_size >> entry.source_modified >> entry.offset >>
          entry.size >> form) ||
        (form != kBrotli && form != kAsIs) || !from_hex(hex_key, entry.key)) {
      return {};
    }
    entry.stored_as_is = form == kAsIs;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string manifest_text(const std::vector<ManifestEntry>& entries) {
  std::ostringstream out;
  out << kHeader << '\n';
  for (const auto& entry : entries) {
    out << to_hex(entry.key) << ' ' << entry.source_size << ' ' << entry.source_modified << ' '
        << entry.offset << ' ' << entry.size << ' ' << (entry.stored_as_is ? kAsIs : kBrotli)
        << '\n';
  }
  return out.str();
}

}  // namespace quorvex::embed
