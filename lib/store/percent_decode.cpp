/*
 * Turns an escaped path into valid UTF-8 in two passes: percent_decode_utf8() first collects raw
 * bytes, then utf8_lossy() walks them with scan_sequence() and swaps each invalid run for the
 * replacement character. The escapes are all decoded before the check, since one character may
 * span several of them: "%E4%BD%A0" is three bytes but one character.
 */
#include "store/percent_decode.hpp"

#include <optional>

namespace quorvex::store {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

std::optional<unsigned> hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence starting at bytes[i], or the number of
// bytes that form its maximal invalid prefix (at least 1) with `valid` false.
std::size_t scan_sequence(std::string_view bytes, std::size_t i, bool& valid) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  valid = false;
  std::size_t length = 0;
  unsigned char second_min = 0x80, second_max = 0xBF;
  if (lead < 0x80) {
    valid = true;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_min = 0xA0;  // no overlong forms
    if (lead == 0xED) second_max = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_min = 0x90;  // no overlong forms
    if (lead == 0xF4) second_max = 0x8F;  // nothing above U+10FFFF
  } else {
    return 1;
  }
  // Counts the bytes accepted so far, so one that does not fit is left for the next scan: E2 82 41
  // returns 2, giving one U+FFFD, and 41 is then read as "A".
  std::size_t taken = 1;
  for (; taken < length; ++taken) {
    if (i + taken >= bytes.size()) return taken;
    const auto c = static_cast<unsigned char>(bytes[i + taken]);
    const bool ok = taken == 1 ? (c >= second_min && c <= second_max) : is_continuation(c);
    if (!ok) return taken;
  }
  valid = true;
  return length;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    bool valid = false;
    const std::size_t n = scan_sequence(bytes, i, valid);
    if (valid) {
      out.append(bytes.substr(i, n));
    } else {
      out.append(kReplacement);
    }
    // n is at least 1, also for an invalid byte, so the loop ends.
    i += n;
  }
  return out;
}

std::string percent_decode_utf8(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bound needs both digits to be present: "%4" at the end is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const auto high = hex_value(text[i + 1]);
      const auto low = hex_value(text[i + 2]);
      if (high && low) {
        bytes.push_back(static_cast<char>(*high * 16 + *low));
        // Skips both digits, and the decoded byte is not looked at again: "%2541" gives "%41", not
        // "A".
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return utf8_lossy(bytes);
}

}  // namespace quorvex::store
