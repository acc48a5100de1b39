/*
 * Builds the response headers for pages, above all a content security policy fitted to each HTML
 * body. add_page_security_headers() finds the content type and passes it with the body to
 * page_security_headers(), which for HTML calls page_security_policy(); that scans the markup for
 * inline scripts and event handlers and lists their SHA-256 hashes in script-src. A browser
 * compares these hashes with the exact text, so the body must be final before the headers are
 * added.
 */
#include "store/security_headers.hpp"

#include <openssl/evp.h>

#include <strings.h>

#include <cctype>
#include <set>
#include <vector>

namespace quorvex::store {
namespace {

// What every page may use besides its own inline scripts. Styles stay
// 'unsafe-inline': the pages and their libraries (charts, formulas, PDF
// export) set style attributes all over, and a style cannot run code. Pages
// may call model providers directly over HTTPS with the user's own key, and
// the development servers on loopback, hence connect-src.
constexpr const char* kBasePolicy =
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

std::string sha256_source(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  // Base64 writes 4 characters per 3 bytes, rounded up, and EVP_EncodeBlock adds a NUL: for the
  // 32-byte digest 4 * 11 + 1 = 45 bytes, cut back below to the 44 it reports.
  std::string encoded(4 * ((length + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest,
                                      static_cast<int>(length));
  encoded.resize(static_cast<std::size_t>(written));
  return "'sha256-" + encoded + "'";
}

// Attribute values as the browser sees them (what it hashes).
std::string decode_entities(std::string text) {
  // "&amp;" comes last so that text is decoded only once: "&amp;lt;" becomes "&lt;" and not "<".
  // The search resumes after the inserted character for the same reason.
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&quot;", "\""}, {"&#39;", "'"}, {"&#x27;", "'"}, {"&apos;", "'"},
      {"&lt;", "<"},    {"&gt;", ">"},  {"&amp;", "&"}};
  for (const auto& [entity, plain] : kEntities) {
    for (std::size_t at = text.find(entity); at != std::string::npos;
         at = text.find(entity, at + 1)) {
      text.replace(at, std::char_traits<char>::length(entity), plain);
    }
  }
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The text of every <script> without a src attribute, exactly as written.
std::vector<std::string> inline_scripts(std::string_view html) {
  // Lowercasing makes the search case-insensitive and changes each byte in place, so offsets found
  // in `page` also fit `html`, whose original case must be hashed.
  const std::string page = lower(html);
  std::vector<std::string> found;
  for (std::size_t at = page.find("<script"); at != std::string::npos;
       at = page.find("<script", at + 1)) {
    const std::size_t open_end = page.find('>', at);
    if (open_end == std::string::npos) break;
    const std::string_view attributes = std::string_view(page).substr(at + 7, open_end - at - 7);
    const std::size_t close = page.find("</script", open_end);
    if (close == std::string::npos) break;
    if (attributes.find("src=") == std::string_view::npos &&
        attributes.find("src =") == std::string_view::npos) {
      // For "<script>go()</script>" open_end is 7 and close is 12, so 4 characters from 8 on are
      // taken: "go()".
      found.emplace_back(html.substr(open_end + 1, close - open_end - 1));
    }
    at = close;
  }
  return found;
}

// The values of on…= attributes in every tag, decoded as the browser hashes them.
std::vector<std::string> event_handlers(std::string_view html) {
  const std::string page = lower(html);
  std::vector<std::string> found;
  // Starts at 1 so that page[at - 1] exists for the whitespace check, which drops words that
  // merely contain "on", such as "button".
  for (std::size_t at = page.find("on", 1); at != std::string::npos; at = page.find("on", at + 1)) {
    if (!std::isspace(static_cast<unsigned char>(page[at - 1]))) continue;
    std::size_t name_end = at + 2;
    while (name_end < page.size() && std::isalpha(static_cast<unsigned char>(page[name_end]))) {
      ++name_end;
    }
    std::size_t equals = name_end;
    while (equals < page.size() && page[equals] == ' ') ++equals;
    // A bare "on" without further letters, or a name without "=", is not a handler.
    if (name_end == at + 2 || equals >= page.size() || page[equals] != '=') continue;
    // Only inside a tag: the last '<' before it is nearer than the last '>'.
    const std::size_t tag_open = page.rfind('<', at);
    const std::size_t tag_close = page.rfind('>', at);
    if (tag_open == std::string::npos || (tag_close != std::string::npos && tag_close > tag_open)) {
      continue;
    }
    std::size_t value = equals + 1;
    while (value < page.size() && page[value] == ' ') ++value;
    if (value >= page.size() || (page[value] != '"' && page[value] != '\'')) continue;
    const std::size_t value_end = page.find(page[value], value + 1);
    if (value_end == std::string::npos) break;
    found.push_back(decode_entities(std::string(html.substr(value + 1, value_end - value - 1))));
    at = value_end;
  }
  return found;
}

}  // namespace

std::string page_security_policy(std::string_view html) {
  // Sets drop repeated snippets and give the hashes a fixed order, so equal pages get equal
  // policies.
  std::set<std::string> scripts, handlers;
  for (const std::string& script : inline_scripts(html)) scripts.insert(sha256_source(script));
  for (const std::string& handler : event_handlers(html)) handlers.insert(sha256_source(handler));
  std::string script_src = "script-src 'self'";
  for (const std::string& hash : scripts) script_src += " " + hash;
  // Browsers match hashes against event-handler attributes only with 'unsafe-hashes', so the
  // keyword is added just for pages that have some.
  if (!handlers.empty()) {
    script_src += " 'unsafe-hashes'";
    for (const std::string& hash : handlers) script_src += " " + hash;
  }
  return script_src + "; " + kBasePolicy;
}

SecurityHeaders page_security_headers(std::string_view content_type, std::string_view body) {
  // The type is matched by prefix, so parameters do no harm: "text/html; charset=utf-8" still gets
  // the full policy.
  return {
      {"X-Frame-Options", "SAMEORIGIN"},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "strict-origin-when-cross-origin"},
      {"Content-Security-Policy", content_type.starts_with("text/html")
                                      ? page_security_policy(body)
                                      : std::string("frame-ancestors 'self'")},
  };
}

void add_page_security_headers(AssetResponse& response) {
  std::string_view content_type;
  for (const auto& [name, value] : response.headers) {
    // Header names are compared without regard to case; if there are several, the last one counts.
    if (strcasecmp(name.c_str(), "Content-Type") == 0) content_type = value;
  }
  // Must be computed before the insert: content_type points into response.headers, whose strings
  // may move when the container grows.
  SecurityHeaders added = page_security_headers(content_type, response.body);
  response.headers.insert(response.headers.end(), added.begin(), added.end());
}

}  // namespace quorvex::store
