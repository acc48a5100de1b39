#include "page_policies.hpp"

#include <map>
#include <set>
#include <stdexcept>
#include <vector>

namespace quorvex::store {
namespace {

// What every page may use besides its own inline scripts. Styles stay
// 'unsafe-inline': the pages and their libraries (charts, formulas, PDF
// export) set style attributes all over, and a style cannot run code. Pages
// may call model providers directly over HTTPS with the user's own key, and
// the development servers on loopback, hence connect-src.
constexpr std::string_view kBasePolicy =
    "default-src 'self'; "
    "style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; "
    "font-src 'self' data:; "
    "media-src 'self' blob: data:; "
    "worker-src 'self' blob:; "
    "connect-src 'self' https: http://127.0.0.1:* http://localhost:*; "
    "object-src 'none'; "
    "base-uri 'self'; "
    "form-action 'self'; "
    "frame-ancestors 'self'";

struct PageHashes {
  std::set<std::string> scripts;
  std::set<std::string> handlers;
};

std::string policy_of(const PageHashes& hashes) {
  std::string script_src = "script-src 'self'";
  for (const std::string& hash : hashes.scripts) script_src += " 'sha256-" + hash + "'";
  if (!hashes.handlers.empty()) {
    script_src += " 'unsafe-hashes'";
    for (const std::string& hash : hashes.handlers) script_src += " 'sha256-" + hash + "'";
  }
  return script_src + "; " + std::string(kBasePolicy);
}

// A SHA-256 in base64: 43 characters of the alphabet and one '='.
bool is_sha256_base64(std::string_view text) {
  if (text.size() != 44 || text.back() != '=') return false;
  for (const char c : text.substr(0, 43)) {
    const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (!alphabet) return false;
  }
  return true;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

const std::string& no_inline_code() {
  static const std::string policy = policy_of({});
  return policy;
}

}  // namespace

PagePolicies::PagePolicies(const AssetSource& pages) {
  if (const auto list = pages.load(kPageScriptHashesKey)) *this = from_list(*list);
}

PagePolicies PagePolicies::from_list(std::string_view list) {
  std::map<std::string, PageHashes, std::less<>> pages;
  std::size_t number = 0;
  for (std::string_view line : split(list, '\n')) {
    ++number;
    if (line.empty() || line.starts_with('#')) continue;
    const std::vector<std::string_view> fields = split(line, '\t');
    const bool valid = fields.size() == 3 && fields[0].starts_with('/') &&
                       (fields[1] == "script" || fields[1] == "handler") &&
                       is_sha256_base64(fields[2]);
    if (!valid) {
      throw std::runtime_error(std::string(kPageScriptHashesKey.substr(1)) + " line " +
                               std::to_string(number) +
                               " is not \"<page>\\t<script|handler>\\t<sha256>\"");
    }
    PageHashes& page = pages[std::string(fields[0])];
    (fields[1] == "script" ? page.scripts : page.handlers).emplace(fields[2]);
  }
  PagePolicies policies;
  for (const auto& [key, hashes] : pages) policies.policies_.emplace(key, policy_of(hashes));
  return policies;
}

const std::string& PagePolicies::policy_for(std::string_view key) const {
  const auto found = policies_.find(key);
  return found == policies_.end() ? no_inline_code() : found->second;
}

}  // namespace quorvex::store
