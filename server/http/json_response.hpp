// Writing JSON answers. Invalid UTF-8 in a value is replaced rather than thrown,
// so an answer can always be written.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

namespace quorvex::server {

std::string to_json_text(const nlohmann::json& value);

// Sets status, "application/json; charset=utf-8" and the body.
void send_json(httplib::Response& response, int status, const nlohmann::json& body);

}  // namespace quorvex::server
