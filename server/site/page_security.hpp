// The headers that keep the website's pages from being framed by other sites
// and limit what a page may load and run.
#pragma once

#include <string_view>

#include "http/http_message.hpp"

namespace quorvex::server {

// Every answer of the website gets X-Frame-Options and a policy with
// frame-ancestors 'self'; HTML pages get the full content security policy.
void add_page_security_headers(std::string_view content_type, Response& response);

// The policy sent with every HTML page.
const char* page_security_policy();

}  // namespace quorvex::server
