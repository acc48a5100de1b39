// The headers that keep the website's pages from being framed by other sites
// and limit what a page may load and run.
#pragma once

#include <string>
#include <string_view>

#include "http/http_message.hpp"

namespace quorvex::server {

// Every answer of the website gets X-Frame-Options and frame-ancestors 'self';
// an HTML page (`body`) gets the full policy, with the hashes of its own
// inline scripts and event-handler attributes.
void add_page_security_headers(std::string_view content_type, std::string_view body,
                               Response& response);

// The content security policy for the HTML page `html`.
std::string page_security_policy(std::string_view html);

}  // namespace quorvex::server
