#include "site/page_security.hpp"

#include "store/security_headers.hpp"

namespace quorvex::server {

std::string page_security_policy(std::string_view html) {
  return store::page_security_policy(html);
}

void add_page_security_headers(std::string_view content_type, std::string_view body,
                               Response& response) {
  for (const auto& [name, value] : store::page_security_headers(content_type, body)) {
    response.headers.set(name, value);
  }
}

}  // namespace quorvex::server
