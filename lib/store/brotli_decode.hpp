// Brotli decompression of stored asset values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvex::store {

// The decompressed bytes of one complete Brotli stream, or nothing when the
// data is corrupt, truncated or followed by extra bytes.
std::optional<std::string> brotli_decompress(std::string_view compressed);

}  // namespace quorvex::store
