// The headers that keep the pages from being framed by other sites and limit
// what a page may load and run. The server's website and the shell's page
// scheme send the same ones.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asset_store.hpp"
#include "page_policies.hpp"

namespace quorvex::store {

using SecurityHeaders = std::vector<std::pair<std::string, std::string>>;

// Every answer gets X-Frame-Options and frame-ancestors 'self'; an HTML page
// gets the full policy `page_policy` (PagePolicies::policy_for its key).
SecurityHeaders page_security_headers(std::string_view content_type, std::string_view page_policy);

// Adds the headers above to `response`, by its own Content-Type and key.
void add_page_security_headers(AssetResponse& response, const PagePolicies& policies);

}  // namespace quorvex::store
