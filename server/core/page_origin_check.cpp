/*
 * Finds the production origin written in a page set's config.js and compares it with the server's
 * public one. page_set_origin searches the script as plain text and does not run it;
 * check_page_origin takes such a result and chooses between silence, a warning and a refusal to
 * start.
 */
#include "core/page_origin_check.hpp"

#include <cctype>

namespace quorvex::server {
namespace {

std::string without_trailing_slash(std::string origin) {
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return origin;
}

// The quoted value after `productionOrigin:` at `at` (the key's end), if that is what follows.
std::optional<std::string> quoted_value_after(std::string_view text, std::size_t at) {
  const auto skip_spaces = [&text](std::size_t i) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) ++i;
    return i;
  };
  at = skip_spaces(at);
  if (at >= text.size() || text[at] != ':') return std::nullopt;
  at = skip_spaces(at + 1);
  if (at >= text.size() || text[at] != '"') return std::nullopt;
  const std::size_t end = text.find('"', at + 1);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(at + 1, end - at - 1));
}

}  // namespace

// The first `productionOrigin: "…"` of the script, spaces allowed around the colon.
std::optional<std::string> page_set_origin(std::string_view config_js) {
  constexpr std::string_view kKey = "productionOrigin";
  for (std::size_t at = config_js.find(kKey); at != std::string_view::npos;
       at = config_js.find(kKey, at + 1)) {
    // A mention of the key without a colon and a quoted value behind it is passed over, and the
    // search goes on from the next character.
    if (auto value = quoted_value_after(config_js, at + kKey.size())) {
      return without_trailing_slash(std::move(*value));
    }
  }
  return std::nullopt;
}

OriginCheck check_page_origin(const std::optional<std::string>& page_origin,
                              const std::string& public_origin) {
  if (!page_origin || public_origin.empty()) return {};
  const std::string pages = without_trailing_slash(*page_origin);
  const std::string public_one = without_trailing_slash(public_origin);
  // Compared as exact text: another letter case or a spelled-out default port counts as a
  // different origin.
  if (pages == public_one) return {};
  const std::string rebuild = "rebuild the page set with QUORVEX_PRODUCTION_ORIGIN=" + public_one +
                              " scripts/build-app-dist";
  // The one case that stops the start. Any other difference, such as HTTPS pages for a plain HTTP
  // server, only warns.
  if (public_one.starts_with("https://") && pages.starts_with("http://")) {
    return {false, "quorvex-server: the page set was built for " + pages +
                       ": its log-in would send passwords over plain HTTP while this server's "
                       "public origin is " +
                       public_one + "; " + rebuild};
  }
  return {true, "quorvex-server: warning: the page set was built for " + pages +
                    ", not for this server's public origin " + public_one +
                    " (app mode on the website will talk to " + pages + "); " + rebuild};
}

}  // namespace quorvex::server
