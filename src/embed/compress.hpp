// Brotli compression of page-set files.
#pragma once

#include <string>
#include <string_view>

namespace quorvex::embed {

// The Brotli quality for a file: the best for text and other small files,
// lower for big ones, and the fastest for formats that are compressed already
// (photographs, videos, archives, woff2 fonts), which barely shrink anyway.
int quality_for(std::string_view bytes);

// One complete Brotli stream of `bytes`. Throws std::runtime_error on failure.
std::string brotli_compress(std::string_view bytes, int quality);

}  // namespace quorvex::embed
