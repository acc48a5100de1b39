#include "site/page_security.hpp"

namespace quorvex::server {

const char* page_security_policy() {
  return "frame-ancestors 'self'";
}

void add_page_security_headers(std::string_view content_type, Response& response) {
  response.headers.set("X-Frame-Options", "SAMEORIGIN");
  response.headers.set("X-Content-Type-Options", "nosniff");
  response.headers.set("Referrer-Policy", "strict-origin-when-cross-origin");
  response.headers.set("Content-Security-Policy", content_type.starts_with("text/html")
                                                      ? page_security_policy()
                                                      : "frame-ancestors 'self'");
}

}  // namespace quorvex::server
