/*
 * Checks a picture's data URL without decoding all of it. The URL is split at the base64 marker
 * into a declared type and its data; the type selects a table row, the whole data is checked for
 * the base64 alphabet, and only a short head is decoded to compare with that row's signature. The
 * first failed check decides the error text, and an empty text means the URL passed.
 */
#include "proxy/image_data_url.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace quorvex::server {
namespace {

struct ImageType {
  std::string_view mime;
  bool (*matches)(const std::vector<std::uint8_t>& head);
};

// The length test comes first, so a head too short for the signature is a mismatch, not a read
// past its end.
bool starts_with(const std::vector<std::uint8_t>& head, std::string_view magic,
                 std::size_t at = 0) {
  if (head.size() < at + magic.size()) return false;
  for (std::size_t i = 0; i < magic.size(); ++i) {
    if (head[at + i] != static_cast<std::uint8_t>(magic[i])) return false;
  }
  return true;
}

// The signatures become string_views by their terminating zero, so one containing a zero byte
// would be cut short here. WebP needs two tests because bytes 4 to 7, between RIFF and WEBP, vary
// with the file.
const std::array<ImageType, 5> kImageTypes{{
    {"image/png", [](const auto& h) { return starts_with(h, "\x89PNG\r\n\x1a\n"); }},
    {"image/jpeg", [](const auto& h) { return starts_with(h, "\xFF\xD8\xFF"); }},
    {"image/webp",
     [](const auto& h) { return starts_with(h, "RIFF") && starts_with(h, "WEBP", 8); }},
    {"image/gif",
     [](const auto& h) { return starts_with(h, "GIF87a") || starts_with(h, "GIF89a"); }},
    {"image/bmp", [](const auto& h) { return starts_with(h, "BM"); }},
}};

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// True when `data` is padded standard base64.
bool is_base64(std::string_view data) {
  if (data.empty() || data.size() % 4 != 0) return false;
  // At most the last two characters count as padding. In "A===" the '=' at index 1 is therefore
  // still tested below and refused, and so is the one in "AB=C".
  std::size_t padding = 0;
  if (data.back() == '=') ++padding;
  if (data.size() >= 2 && data[data.size() - 2] == '=') ++padding;
  for (std::size_t i = 0; i < data.size() - padding; ++i) {
    if (base64_value(data[i]) < 0) return false;
  }
  return true;
}

// Decodes the first bytes of checked base64, enough for a signature.
std::vector<std::uint8_t> decode_head(std::string_view data) {
  std::vector<std::uint8_t> bytes;
  std::uint32_t bits = 0;
  int bit_count = 0;
  // 24 characters give at most 18 bytes, more than the longest signature test needs, which is 12
  // for WebP.
  for (std::size_t i = 0; i < data.size() && i < 24; ++i) {
    const int value = base64_value(data[i]);
    if (value < 0) break;
    // Each character adds six bits, and a byte leaves once eight are waiting. "Qk0=" holds 16, 36
    // and 52: after two characters 0x42 comes out with four bits left, after the third 0x4D, and
    // '=' stops the loop, giving "BM".
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      bytes.push_back(static_cast<std::uint8_t>((bits >> bit_count) & 0xFF));
    }
  }
  return bytes;
}

}  // namespace

std::string image_data_url_problem(std::string_view url, std::size_t max_bytes) {
  // The limit applies to the whole URL text, which base64 makes about a third longer than the
  // picture itself.
  if (url.size() > max_bytes) {
    return "图片过大：最多 " + std::to_string(max_bytes / (1024 * 1024)) + " MiB";
  }
  constexpr std::string_view kScheme = "data:";
  constexpr std::string_view kBase64Marker = ";base64,";
  const std::size_t marker = url.find(kBase64Marker);
  if (!url.starts_with(kScheme) || marker == std::string_view::npos) {
    return "图片必须是 base64 编码的 data URL（data:image/...;base64,...）";
  }
  const std::string_view mime = url.substr(kScheme.size(), marker - kScheme.size());
  const std::string_view data = url.substr(marker + kBase64Marker.size());
  for (const ImageType& type : kImageTypes) {
    // The comparison is exact, so "image/PNG" or a type with parameters falls through to the
    // unsupported-type answer.
    if (type.mime != mime) continue;
    if (!is_base64(data)) return "图片的 base64 数据无效";
    if (!type.matches(decode_head(data)))
      return "图片内容与声明的类型 " + std::string(mime) + " 不符";
    return {};
  }
  // The type is the caller's own text, so at most 40 bytes of it are echoed.
  return "不支持的图片类型：" + std::string(mime.substr(0, 40)) +
         "（支持 PNG、JPEG、WebP、GIF、BMP）";
}

}  // namespace quorvex::server
