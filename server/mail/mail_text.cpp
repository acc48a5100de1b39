/*
 * Makes text fit to show in a plain-text mail, so that characters a reader would not see, or that
 * reorder the line, appear as codes. decode_at() reads one UTF-8 character and underlies both the
 * escaping and the search for line breaks. quoted_lines() cuts the raw text at its breaks first
 * and escapes each piece after, since escaping would turn the breaks into codes.
 */
#include "mail/mail_text.hpp"

#include <cstdint>
#include <cstdio>

namespace quorvex::server {
namespace {

struct Decoded {
  char32_t code = 0;
  std::size_t length = 0;  // 0: not UTF-8 here
};

// Needs `at` inside the text. The lead byte gives the length and top bits, and each following byte
// adds six: E2 80 AE starts as 2, becomes 0x80, then 0x202E.
Decoded decode_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t code = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
  } else {
    return {};
  }
  if (at + length > text.size()) return {};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {};
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // Indexed by length, the least code that needs that many bytes. C0 AF decodes to 0x2F, below
  // 0x80, and is refused as an overlong form; surrogates and codes past 0x10FFFF are refused too.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {code, length};
}

// Covers control characters, zero-width characters, direction marks and overrides, line and
// paragraph separators and the byte order mark. Tab is included, so a caller that wants it kept
// must exempt it.
bool is_hidden(char32_t code) {
  return code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F) || code == 0x061C ||
         (code >= 0x200B && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E) ||
         (code >= 0x2060 && code <= 0x2064) || (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
}

// The length of the line break at `at`, or 0.
std::size_t line_break_at(std::string_view text, std::size_t at) {
  // CR LF counts as one break of two bytes, so quoting does not add an empty line between them.
  if (text[at] == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
  if (text[at] == '\n') return 1;
  const Decoded decoded = decode_at(text, at);
  const bool unicode_break =
      decoded.code == 0x2028 || decoded.code == 0x2029 || decoded.code == 0x85;
  return decoded.length > 1 && unicode_break ? decoded.length : 0;
}

}  // namespace

std::string visible_text(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  char code_text[16];
  for (std::size_t at = 0; at < text.size();) {
    const Decoded decoded = decode_at(text, at);
    if (decoded.length == 0) {
      std::snprintf(code_text, sizeof code_text, "<0x%02X>", static_cast<unsigned char>(text[at]));
      shown += code_text;
      // Moves on by one byte only, so a valid character right after a broken one is still read.
      ++at;
      continue;
    }
    if (decoded.code != '\t' && is_hidden(decoded.code)) {
      std::snprintf(code_text, sizeof code_text, "<U+%04X>", static_cast<unsigned>(decoded.code));
      shown += code_text;
    } else {
      shown.append(text.substr(at, decoded.length));
    }
    at += decoded.length;
  }
  return shown;
}

bool has_line_break(std::string_view text) {
  // Going byte by byte is enough: a continuation byte never decodes as the start of a character.
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (line_break_at(text, at) != 0) return true;
  }
  return false;
}

std::string quoted_lines(std::string_view text) {
  std::string quoted;
  std::size_t line_start = 0;
  // Runs one step past the last byte and treats the end as a break, so the last line is written
  // too: "a\nb" gives "> a\n> b\n", and empty text gives a single "> " line.
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t length = at < text.size() ? line_break_at(text, at) : 1;
    if (length == 0) {
      ++at;
      continue;
    }
    quoted += "> " + visible_text(text.substr(line_start, at - line_start)) + "\n";
    at += length;
    line_start = at;
  }
  return quoted;
}

}  // namespace quorvex::server
