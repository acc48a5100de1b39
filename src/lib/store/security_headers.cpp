/*
 * Builds the header set for one answer and appends it to the response, choosing the content policy
 * by whether the answer is HTML.
 */
#include "security_headers.hpp"

#include <strings.h>

namespace quorvex::store {

SecurityHeaders page_security_headers(std::string_view content_type, std::string_view page_policy) {
  return {
      {"X-Frame-Options", "SAMEORIGIN"},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "strict-origin-when-cross-origin"},
      {"Content-Security-Policy", content_type.starts_with("text/html")
                                      ? std::string(page_policy)
                                      : std::string("frame-ancestors 'self'")},
  };
}

void add_page_security_headers(AssetResponse& response, const PagePolicies& policies) {
  std::string_view content_type;
  for (const auto& [name, value] : response.headers) {
    // HTTP header names ignore case, hence strcasecmp. Without a Content-Type the view stays
    // empty, so the answer gets the framing rule instead of the page's policy.
    if (strcasecmp(name.c_str(), "Content-Type") == 0) content_type = value;
  }
  SecurityHeaders added = page_security_headers(content_type, policies.policy_for(response.key));
  response.headers.insert(response.headers.end(), added.begin(), added.end());
}

}  // namespace quorvex::store
