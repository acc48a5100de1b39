/*
 * Turns a JSON value into compact text, with non-ASCII characters left as UTF-8, and fills an
 * answer that caches must not store.
 */
#include "http/json_response.hpp"

namespace quorvex::server {

std::string to_json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void send_json(Response& response, int status, const nlohmann::json& body) {
  response.status = status;
  response.headers.set("Cache-Control", "no-store");
  response.set_content(to_json_text(body), "application/json; charset=utf-8");
}

}  // namespace quorvex::server
