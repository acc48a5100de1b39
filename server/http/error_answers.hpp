// The answers the transport gives by itself (refused framing, unknown path,
// wrong method, full pool): JSON under /api/, plain text elsewhere. They never
// echo the request path or any other part of the request.
#pragma once

#include <string_view>

#include "http/http_message.hpp"

namespace quorvex::server {

// The user-facing text for a status ("请求内容过大" for 413, …).
const char* status_text(int status);

Response error_answer(std::string_view path, int status);

// 503 with Retry-After, for work that found no room.
Response busy_answer(std::string_view path);

}  // namespace quorvex::server
