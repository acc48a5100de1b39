// Percent-decoding of request paths.
#pragma once

#include <string>
#include <string_view>

namespace quorvex::store {

// Decodes "%XX" escapes and reads the resulting bytes as UTF-8. An escape that
// is not "%" plus two hex digits is kept as written, "+" stays "+", and every
// invalid UTF-8 sequence becomes U+FFFD.
std::string percent_decode_utf8(std::string_view text);

// Replaces each maximal invalid UTF-8 subsequence of `bytes` with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace quorvex::store
