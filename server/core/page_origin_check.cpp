#include "core/page_origin_check.hpp"

#include <regex>

namespace quorvex::server {
namespace {

std::string without_trailing_slash(std::string origin) {
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return origin;
}

}  // namespace

std::optional<std::string> page_set_origin(std::string_view config_js) {
  static const std::regex pattern(R"re(productionOrigin\s*:\s*"([^"]*)")re");
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_search(config_js.begin(), config_js.end(), match, pattern)) return std::nullopt;
  return without_trailing_slash(match[1].str());
}

OriginCheck check_page_origin(const std::optional<std::string>& page_origin,
                              const std::string& public_origin) {
  if (!page_origin || public_origin.empty()) return {};
  const std::string pages = without_trailing_slash(*page_origin);
  const std::string public_one = without_trailing_slash(public_origin);
  if (pages == public_one) return {};
  const std::string rebuild = "rebuild the page set with QUORVEX_PRODUCTION_ORIGIN=" + public_one +
                              " scripts/build-app-dist";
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
