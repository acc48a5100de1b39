// Byte ranges of an answered file ("Range: bytes=0-1023"): a media player
// reads a large video piece by piece and seeks by asking for the part it
// needs. One range per request (what media players ask for); anything else
// is answered with the whole file, as a server without range support would.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "store/asset_store.hpp"

namespace quorvex::store {

struct ByteRange {
  enum class Kind { whole, part, unsatisfiable };
  Kind kind = Kind::whole;
  std::size_t first = 0;  // inclusive, for Kind::part
  std::size_t last = 0;   // inclusive, for Kind::part
};

// What a Range header asks of a file of `size` bytes: bytes=a-b, bytes=a-,
// bytes=-n. Missing, malformed or multi-range headers ask for the whole file.
ByteRange parse_byte_range(std::optional<std::string_view> header, std::size_t size);

// Turns a 200 answer into a 206 with Content-Range and the asked part, or a
// 416 with "Content-Range: bytes */size" when the range lies past the end.
// Other answers, and requests for the whole file, stay as they are.
void apply_byte_range(AssetResponse& response, std::optional<std::string_view> header);

}  // namespace quorvex::store
