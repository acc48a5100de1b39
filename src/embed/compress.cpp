/*
 * Decides how a file's bytes are stored and does the Brotli compression. stored_value passes video
 * and audio through untouched, compresses everything else at the quality quality_for picks, and
 * for compressed formats keeps the result only if it saves enough. Formats are told by the bytes'
 * signature, not by a file name.
 */
#include "compress.hpp"

#include <brotli/encode.h>

#include <array>
#include <cstdint>
#include <stdexcept>

#include "store/content_type.hpp"

namespace quorvex::embed {

bool played_media(std::string_view bytes) {
  const auto type = store::type_by_signature(bytes);
  return type && (type->starts_with("video/") || type->starts_with("audio/"));
}

bool compressed_format(std::string_view bytes) {
  const auto type = store::type_by_signature(bytes);
  if (!type) return false;
  // Every video type counts, but audio only by the types listed below.
  if (type->starts_with("video/")) return true;
  constexpr std::array<std::string_view, 19> kCompressedTypes{
      "image/png",           "image/jpeg",       "image/gif",
      "image/webp",          "image/avif",       "image/heif",
      "audio/mpeg",          "audio/ogg",        "audio/x-flac",
      "audio/mp4",           "application/zip",  "application/gzip",
      "application/x-bzip2", "application/x-xz", "application/x-7z-compressed",
      "application/zstd",    "font/woff",        "font/woff2",
      "application/pdf"};
  for (std::string_view compressed : kCompressedTypes) {
    if (*type == compressed) return true;
  }
  return false;
}

int quality_for(std::string_view bytes) {
  constexpr std::size_t kMiB = 1024 * 1024;
  // Tested before the size, so a compressed format gets quality 1 even when small. The limits are
  // inclusive: exactly 2 MiB still gets the best quality.
  if (compressed_format(bytes)) return 1;
  if (bytes.size() <= 2 * kMiB) return BROTLI_MAX_QUALITY;
  if (bytes.size() <= 16 * kMiB) return 9;
  return 5;
}

StoredValue stored_value(std::string bytes) {
  if (played_media(bytes)) return {std::move(bytes), true};
  std::string compressed = brotli_compress(bytes, quality_for(bytes));
  // For 1600 bytes the limit is 1600 - 100 = 1500: a result of 1500 is dropped for the original,
  // one of 1499 is kept.
  if (compressed_format(bytes) && compressed.size() >= bytes.size() - bytes.size() / 16) {
    return {std::move(bytes), true};
  }
  return {std::move(compressed), false};
}

std::string brotli_compress(std::string_view bytes, int quality) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  // The bound is 0 only when the size overflows; an empty input still gets a few bytes.
  if (out.empty()) throw std::runtime_error("file too large to compress");
  std::size_t out_size = out.size();
  const bool ok =
      BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                            reinterpret_cast<const std::uint8_t*>(bytes.data()), &out_size,
                            reinterpret_cast<std::uint8_t*>(out.data()));
  if (!ok) throw std::runtime_error("Brotli compression failed");
  // out_size went in as the capacity and came back as the length written.
  out.resize(out_size);
  return out;
}

}  // namespace quorvex::embed
