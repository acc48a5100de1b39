/*
 * Answers HTTP range requests on a finished response. The parser turns the header into whole, part
 * or unsatisfiable without touching the response, and the second function applies that verdict to
 * status, body and headers. Both ends of a part are inclusive and lie inside the file, so the
 * cutting code needs no further checks.
 */
#include "store/byte_range.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

namespace quorvex::store {
namespace {

// A decimal number filling all of `text`.
std::optional<std::size_t> number(std::string_view text) {
  std::size_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first non-digit and takes no sign for an unsigned value, so "12x", "-5"
  // and numbers too large for size_t all give nothing.
  if (text.empty() || failure != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

ByteRange parse_byte_range(std::optional<std::string_view> header, std::size_t size) {
  constexpr std::string_view kUnit = "bytes=";
  if (!header || !header->starts_with(kUnit)) {
    return {};
  }
  const std::string_view spec = trimmed(header->substr(kUnit.size()));
  const std::size_t dash = spec.find('-');
  if (spec.find(',') != std::string_view::npos || dash == std::string_view::npos) {
    return {};
  }
  const std::string_view from = trimmed(spec.substr(0, dash));
  const std::string_view to = trimmed(spec.substr(dash + 1));
  const ByteRange unsatisfiable{.kind = ByteRange::Kind::unsatisfiable};

  if (from.empty()) {  // the last n bytes
    const auto suffix = number(to);
    if (!suffix) return {};
    // An empty file has no last byte, and this check also keeps `size - 1` below from wrapping.
    if (*suffix == 0 || size == 0) return unsatisfiable;
    // Asking for more than there is gives the whole file as a part: with 2000 bytes, "-500" is
    // 1500 to 1999 and "-5000" is 0 to 1999.
    const std::size_t length = std::min(*suffix, size);
    return {.kind = ByteRange::Kind::part, .first = size - length, .last = size - 1};
  }
  const auto first = number(from);
  // An open end ("500-") becomes the largest number and is cut to the last byte at the end.
  const auto last = to.empty() ? std::optional<std::size_t>(SIZE_MAX) : number(to);
  // A reversed range such as "5-2" counts as malformed, so it yields the whole file and not a 416.
  if (!first || !last || *last < *first) {
    return {};
  }
  // For an empty file this holds for every start, so `size - 1` is computed only when there is at
  // least one byte.
  if (*first >= size) {
    return unsatisfiable;
  }
  return {.kind = ByteRange::Kind::part, .first = *first, .last = std::min(*last, size - 1)};
}

void apply_byte_range(AssetResponse& response, std::optional<std::string_view> header) {
  if (response.status != 200) {
    return;
  }
  // Taken before the body is cleared or cut, because Content-Range reports the full length.
  const std::size_t size = response.body.size();
  const ByteRange range = parse_byte_range(header, size);
  switch (range.kind) {
    case ByteRange::Kind::whole:
      return;
    case ByteRange::Kind::unsatisfiable:
      response.status = 416;
      response.body.clear();
      response.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
      return;
    case ByteRange::Kind::part:
      response.status = 206;
      // The inclusive end needs the extra one: 0 to 1023 is 1024 bytes.
      response.body = response.body.substr(range.first, range.last - range.first + 1);
      response.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                         std::to_string(range.last) + "/" +
                                                         std::to_string(size));
      return;
  }
}

}  // namespace quorvex::store
