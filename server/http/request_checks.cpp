/*
 * Decides whether a request head is unambiguous enough to serve. head_fault() runs the head
 * through a table of yes-or-no rules in order and returns the text of the first that fails.
 * Repetition is judged by counting fields, since a lookup by name shows one value and hides a
 * duplicate. origin_form() is both the last rule and the function that yields the target to route
 * on. Nothing here keeps state between requests.
 */
#include "http/request_checks.hpp"

#include <algorithm>
#include <cctype>
#include <functional>
#include <string_view>

namespace quorvex::server {
namespace http = boost::beast::http;
namespace {

using Head = http::request_header<http::fields>;

std::string lower(std::string_view text) {
  std::string out(text);
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // bytes above 0x7f are where char is signed.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool is_token_char(unsigned char c) {
  return std::isalnum(c) ||
         std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

std::size_t count(const Head& head, http::field field) {
  const auto range = head.equal_range(field);
  return static_cast<std::size_t>(std::distance(range.first, range.second));
}

// Field names are tokens; values hold visible characters, spaces and tabs only.
bool fields_clean(const Head& head) {
  for (const auto& field : head) {
    const std::string_view name = field.name_string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
          return is_token_char(static_cast<unsigned char>(c));
        })) {
      return false;
    }
    // Bytes from 0x80 up pass, so UTF-8 values are let through; control characters other than tab,
    // and DEL, are not.
    for (const char c : field.value()) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte < 0x20 && byte != '\t') || byte == 0x7f) return false;
    }
  }
  return true;
}

bool content_length_sound(const Head& head) {
  const std::size_t fields = count(head, http::field::content_length);
  if (fields == 0) return true;
  if (fields > 1) return false;
  const std::string_view value = head[http::field::content_length];
  // Eighteen digits at most keep the value below 2^63, so it cannot overflow a 64-bit integer.
  // Signs, blanks and lists such as "5, 5" fail the digit test.
  return !value.empty() && value.size() <= 18 &&
         std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool transfer_encoding_sound(const Head& head) {
  const std::size_t fields = count(head, http::field::transfer_encoding);
  if (fields == 0) return true;
  // Only plain "chunked", never together with a length, never from HTTP/1.0.
  return fields == 1 && head.version() == 11 && count(head, http::field::content_length) == 0 &&
         lower(head[http::field::transfer_encoding]) == "chunked";
}

bool host_sound(const Head& head) {
  const std::size_t hosts = count(head, http::field::host);
  // HTTP/1.1 needs exactly one Host, while HTTP/1.0 may leave it out. An absent or empty value
  // passes the character test below.
  if (head.version() >= 11 ? hosts != 1 : hosts > 1) return false;
  const std::string_view host = head[http::field::host];
  return std::none_of(host.begin(), host.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '/' || c == '\\' || c == '@';
  });
}

// Requests whose meaning has no body must not carry one.
bool body_allowed(const Head& head) {
  const http::verb method = head.method();
  if (method != http::verb::get && method != http::verb::head && method != http::verb::options &&
      method != http::verb::delete_) {
    return true;
  }
  if (count(head, http::field::transfer_encoding) > 0) return false;
  const std::string_view length = head[http::field::content_length];
  // An explicit zero is accepted, but only written as "0": a GET with "00" is refused.
  return length.empty() || length == "0";
}

struct Rule {
  const char* fault;
  std::function<bool(const Head&)> holds;
};

// The order decides which fault is reported when several apply, not whether the head is refused.
const Rule kRules[] = {
    {"HTTP version other than 1.0 or 1.1",
     [](const Head& h) { return h.version() == 10 || h.version() == 11; }},
    {"malformed header field", fields_clean},
    {"missing, doubled or malformed Host", host_sound},
    {"malformed or repeated Content-Length", content_length_sound},
    {"Transfer-Encoding other than a lone chunked", transfer_encoding_sound},
    {"a body on a request that takes none", body_allowed},
    {"unsupported request target",
     [](const Head& h) { return origin_form(h.target()).has_value(); }},
};

}  // namespace

std::optional<std::string> head_fault(const Head& head) {
  for (const Rule& rule : kRules) {
    if (!rule.holds(head)) return rule.fault;
  }
  return std::nullopt;
}

std::optional<std::string> origin_form(std::string_view target) {
  if (target.starts_with("/")) return std::string(target);
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (target.size() > scheme.size() && lower(target.substr(0, scheme.size())) == scheme) {
      const std::string_view rest = target.substr(scheme.size());
      const auto slash = rest.find_first_of("/?");
      if (slash == 0) return std::nullopt;  // no authority
      if (slash == std::string_view::npos) return std::string("/");
      std::string path(rest.substr(slash));
      if (path.front() == '?') path.insert(path.begin(), '/');
      return path;
    }
  }
  return std::nullopt;  // authority form (CONNECT) and "*" are not served here
}

}  // namespace quorvex::server
