// Brotli compression of page-set files.
#pragma once

#include <string>
#include <string_view>

namespace quorvex::embed {

// Formats that are compressed already (videos, audio, photographs, archives,
// woff fonts, PDF): they barely shrink, and stored as they are they are
// answered straight from the blob, a range at a time.
bool store_as_is(std::string_view bytes);

// The Brotli quality for any other file: the best for small files, lower for
// big ones.
int quality_for(std::string_view bytes);

// One complete Brotli stream of `bytes`. Throws std::runtime_error on failure.
std::string brotli_compress(std::string_view bytes, int quality);

}  // namespace quorvex::embed
