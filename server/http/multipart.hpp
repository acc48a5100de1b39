// multipart/form-data bodies (RFC 7578), read from a body the transport has
// already held to the route's limit.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "http/http_message.hpp"

namespace quorvex::server {

struct FormPart {
  std::string name;
  std::string filename;  // empty for a plain field
  std::string content_type;
  std::string content;
};

// Nothing when the request is not multipart/form-data or its framing is broken
// (no boundary, a part without Content-Disposition name, no closing delimiter).
std::optional<std::vector<FormPart>> parse_multipart(const Request& request);

}  // namespace quorvex::server
