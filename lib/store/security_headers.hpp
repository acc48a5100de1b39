// The headers that keep the pages from being framed by other sites and limit
// what a page may load and run. The server's website and the shell's page
// scheme send the same ones.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/asset_store.hpp"

namespace quorvex::store {

using SecurityHeaders = std::vector<std::pair<std::string, std::string>>;

// Every answer gets X-Frame-Options and frame-ancestors 'self'; an HTML page
// (`body`) gets the full policy, with the hashes of its own inline scripts and
// event-handler attributes.
SecurityHeaders page_security_headers(std::string_view content_type, std::string_view body);

// Adds the headers above to `response`, by its own Content-Type.
void add_page_security_headers(AssetResponse& response);

// The content security policy for the HTML page `html`.
std::string page_security_policy(std::string_view html);

}  // namespace quorvex::store
