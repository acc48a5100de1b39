// One byte range of a static file (RFC 9110 §14). Only a single range is
// served: a list of ranges could make a small file into a huge answer.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quorvex::server {

struct ByteRange {
  std::size_t first = 0;
  std::size_t last = 0;  // inclusive
};

enum class RangeAsk { whole, one, unsatisfiable };

struct RangeDecision {
  RangeAsk ask = RangeAsk::whole;
  ByteRange range{};
};

// What to send for `header` (the Range value, "" when absent) on a file of
// `size` bytes. Malformed values and lists of ranges get the whole file, as
// the standard allows; a well-formed range past the end is unsatisfiable.
RangeDecision decide_range(std::string_view header, std::size_t size);

}  // namespace quorvex::server
