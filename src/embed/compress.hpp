// Brotli compression of page-set files.
#pragma once

#include <string>
#include <string_view>

namespace quorvex::embed {

// Formats that are compressed already (videos, audio, photographs, archives,
// woff fonts, PDF).
bool compressed_format(std::string_view bytes);

// The Brotli quality for a file: the best for small files, lower for big
// ones, the fastest for compressed formats.
int quality_for(std::string_view bytes);

// Video and audio, which players read a range at a time.
bool played_media(std::string_view bytes);

// The value to store for a file, and whether it is the file as it is (then
// answered straight from the blob, a range at a time): always for video and
// audio; for other compressed formats unless Brotli still saves a sixteenth
// of them, as it does for a PDF or a photograph with large metadata.
struct StoredValue {
  std::string bytes;
  bool as_is = false;
};
StoredValue stored_value(std::string bytes);

// One complete Brotli stream of `bytes`. Throws std::runtime_error on failure.
std::string brotli_compress(std::string_view bytes, int quality);

}  // namespace quorvex::embed
