/*
 * Splits a multipart/form-data body into its parts. parse_multipart() takes the boundary from the
 * Content-Type and walks from delimiter to delimiter, read_part_head() reads the header lines of
 * one part, and parameter() pulls single values out of both kinds of header. Reading is all or
 * nothing: with one malformed part the caller gets no parts.
 */
#include "http/multipart.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace quorvex::server {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The value of parameter `name` in a header value like `form-data; name="a"`.
std::optional<std::string> parameter(std::string_view value, std::string_view name) {
  std::size_t at = value.find(';');
  while (at != std::string_view::npos) {
    std::string_view rest = trim(value.substr(at + 1));
    const auto equals = rest.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string key = lower(trim(rest.substr(0, equals)));
    rest = trim(rest.substr(equals + 1));
    std::string found;
    std::size_t end = 0;
    if (!rest.empty() && rest.front() == '"') {
      for (end = 1; end < rest.size() && rest[end] != '"'; ++end) {
        // The backslash is dropped and the character after it is taken as it is, so \" does not
        // end the value.
        if (rest[end] == '\\' && end + 1 < rest.size()) ++end;
        found += rest[end];
      }
      if (end >= rest.size()) return std::nullopt;  // unterminated quote
      ++end;
    } else {
      end = std::min(rest.find(';'), rest.size());
      found = std::string(trim(rest.substr(0, end)));
    }
    if (key == name) return found;
    // The search starts after the value, so a semicolon inside quotes does not split it.
    const auto next = rest.find(';', end);
    // rest is a view into value, so the pointer difference turns its offset into one in value: in
    // `form-data; name="a"; filename="b"` the quoted a starts at 16, the next semicolon is 3
    // further on, and at becomes 19.
    at = next == std::string_view::npos
             ? std::string_view::npos
             : static_cast<std::size_t>(rest.data() + next - value.data());
  }
  return std::nullopt;
}

// Reads one part's header lines; false when they are malformed.
bool read_part_head(std::string_view head, FormPart& part) {
  bool named = false;
  while (!head.empty()) {
    const auto end = head.find("\r\n");
    const std::string_view line = head.substr(0, end);
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 2);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string field = lower(trim(line.substr(0, colon)));
    const std::string_view value = trim(line.substr(colon + 1));
    if (field == "content-disposition") {
      if (lower(value.substr(0, value.find(';'))) != "form-data") return false;
      const auto name = parameter(value, "name");
      if (!name || name->empty()) return false;  // every field has a name
      part.name = *name;
      part.filename = parameter(value, "filename").value_or("");
      named = true;
    } else if (field == "content-type") {
      part.content_type = std::string(value);
    }
  }
  return named;
}

}  // namespace

std::optional<std::vector<FormPart>> parse_multipart(const Request& request) {
  if (request.media_type() != "multipart/form-data") return std::nullopt;
  // Read from the raw header, because media_type() drops the parameters; the boundary keeps its
  // case.
  const auto boundary = parameter(request.header("Content-Type"), "boundary");
  if (!boundary || boundary->empty() || boundary->size() > 70) return std::nullopt;
  const std::string delimiter = "--" + *boundary;
  const std::string_view body = request.body;

  std::vector<FormPart> parts;
  std::size_t at = body.find(delimiter);
  if (at == std::string_view::npos) return std::nullopt;
  for (;;) {
    // At the top of each round at stands on a delimiter; what follows it must be "--" for the end
    // or a line break for another part.
    at += delimiter.size();
    if (body.substr(at, 2) == "--") return parts;  // closing delimiter
    if (body.substr(at, 2) != "\r\n") return std::nullopt;
    at += 2;
    const auto head_end = body.find("\r\n\r\n", at);
    // A part with no header lines at all starts with the blank line itself.
    const bool no_head = body.substr(at, 2) == "\r\n";
    if (!no_head && head_end == std::string_view::npos) return std::nullopt;
    FormPart part;
    const std::size_t content_start = no_head ? at + 2 : head_end + 4;
    // no_head has to be tested first, since head_end may then be npos or belong to later text. A
    // part without headers has no name and is refused.
    if (no_head || !read_part_head(body.substr(at, head_end - at), part)) return std::nullopt;
    // The line break before a delimiter belongs to the delimiter, not to the content; at then
    // moves past it to the dashes.
    const auto next = body.find("\r\n" + delimiter, content_start);
    if (next == std::string_view::npos) return std::nullopt;
    part.content = std::string(body.substr(content_start, next - content_start));
    parts.push_back(std::move(part));
    at = next + 2;
  }
}

}  // namespace quorvex::server
