/*
 * Turns a Range header into the inclusive first and last byte to send. An empty result means the
 * whole file, the default for whatever does not parse.
 */
#include "http/byte_range.hpp"

#include <charconv>

namespace quorvex::server {
namespace {

std::optional<std::size_t> number(std::string_view text) {
  // Up to 18 digits fit a 64-bit size_t. from_chars stops at the first non-digit, so the end check
  // below refuses "12x".
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

RangeDecision decide_range(std::string_view header, std::size_t size) {
  constexpr std::string_view kUnit = "bytes=";
  if (!header.starts_with(kUnit)) return {};
  const std::string_view spec = header.substr(kUnit.size());
  if (spec.find(',') != std::string_view::npos) return {};  // several ranges: whole file
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return {};
  const std::string_view from = spec.substr(0, dash);
  const std::string_view to = spec.substr(dash + 1);

  if (from.empty()) {  // "-N": the last N bytes
    const auto suffix = number(to);
    if (!suffix) return {};
    if (*suffix == 0 || size == 0) return {RangeAsk::unsatisfiable, {}};
    // For 1000 bytes, "-200" gives 800 to 999, and "-5000" is cut to 0 to 999.
    const std::size_t length = std::min(*suffix, size);
    return {RangeAsk::one, {size - length, size - 1}};
  }
  const auto first = number(from);
  if (!first) return {};
  // An empty file would make size - 1 wrap around; its ranges are turned down by the size check
  // below.
  std::size_t last = size == 0 ? 0 : size - 1;
  if (!to.empty()) {
    const auto given = number(to);
    if (!given || *given < *first) return {};
    // "500-9999" on 1000 bytes becomes 500 to 999.
    last = std::min(*given, last);
  }
  if (*first >= size) return {RangeAsk::unsatisfiable, {}};
  return {RangeAsk::one, {*first, last}};
}

}  // namespace quorvex::server
