// Writing JSON answers. Invalid UTF-8 in a value is replaced rather than thrown,
// so an answer can always be written.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "http/http_message.hpp"

namespace quorvex::server {

std::string to_json_text(const nlohmann::json& value);

// Sets status, "application/json; charset=utf-8" and the body.
void send_json(Response& response, int status, const nlohmann::json& body);

}  // namespace quorvex::server
