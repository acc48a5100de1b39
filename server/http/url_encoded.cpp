/*
 * Turns form-encoded text into a multimap of names and values and looks single values up in it.
 * The text is cut at '&' and '=' first and only then decoded, so an escaped separator stays part
 * of its value: "a=1%262" gives "1&2".
 */
#include "http/url_encoded.hpp"

namespace quorvex::server {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A literal plus has to arrive as "%2B"; a decoded character goes straight to the output and
    // is not looked at again.
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
               hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

UrlFields parse_url_encoded(std::string_view text) {
  UrlFields fields;
  while (!text.empty()) {
    const auto amp = text.find('&');
    const std::string_view pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (pair.empty()) continue;
    // Only the first '=' divides, so "a=b=c" gives "b=c"; a name without '=' gets an empty value.
    const auto equals = pair.find('=');
    fields.emplace(decode(pair.substr(0, equals)), equals == std::string_view::npos
                                                       ? std::string()
                                                       : decode(pair.substr(equals + 1)));
  }
  return fields;
}

std::string first_value(const UrlFields& fields, std::string_view name) {
  const auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

}  // namespace quorvex::server
