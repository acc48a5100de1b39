// The headers that keep the website's pages from being framed by other sites
// and limit what a page may load and run.
#pragma once

#include <string_view>

#include "http/http_message.hpp"

namespace quorvex::server {

// Every answer of the website gets X-Frame-Options and frame-ancestors 'self';
// an HTML page gets the full policy `page_policy`, made once for it from the
// hashes of its inline code (store::PagePolicies).
void add_page_security_headers(std::string_view content_type, std::string_view page_policy,
                               Response& response);

}  // namespace quorvex::server
