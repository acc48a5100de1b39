/*
 * Asks the store which headers suit the content type and page policy, and sets each one on the
 * response.
 */
#include "site/page_security.hpp"

#include "security_headers.hpp"

namespace quorvex::server {

void add_page_security_headers(std::string_view content_type, std::string_view page_policy,
                               Response& response) {
  for (const auto& [name, value] : store::page_security_headers(content_type, page_policy)) {
    response.headers.set(name, value);
  }
}

}  // namespace quorvex::server
