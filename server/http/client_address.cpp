/*
 * Falls back to the peer address when the header is not trusted or its last entry is blank.
 */
#include "http/client_address.hpp"

namespace quorvex::server {

std::string client_address(const Request& request, bool trust_forwarded_for) {
  if (trust_forwarded_for) {
    const std::string forwarded = request.header("X-Forwarded-For");
    const auto comma = forwarded.rfind(',');
    std::string last = comma == std::string::npos ? forwarded : forwarded.substr(comma + 1);
    const auto first = last.find_first_not_of(' ');
    const auto end = last.find_last_not_of(' ');
    // For "a, b " the last part is " b ", where first and end are both 1, leaving "b".
    if (first != std::string::npos) return last.substr(first, end - first + 1);
  }
  return request.peer_address;
}

}  // namespace quorvex::server
