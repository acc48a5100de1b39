// Reading a JSON request body into checked fields. Every problem becomes a
// BadRequest whose message is shown to the user as it stands. The transport
// has already held the body to the route's limit.
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "http/http_message.hpp"

namespace quorvex::server {

class BadRequest : public std::runtime_error {
 public:
  explicit BadRequest(const std::string& message, int status = 400)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// The message for a body over its limit (status 413).
extern const char* const kBodyTooLarge;

// Throws 415 unless the request says it carries `media_type`. JSON routes
// insist on application/json so that no other site's page can send them a
// "simple" cross-origin request (text/plain, form posts) without asking first.
void require_media_type(const Request& request, std::string_view media_type);

// The body as a JSON object (application/json only; no repeated keys); an
// empty body counts as {} when `empty_is_object`.
nlohmann::json parse_json_object(const Request& request, bool empty_is_object = false);

// Refuses any key outside `allowed`.
void require_only_fields(const nlohmann::json& object,
                         std::initializer_list<std::string_view> allowed);

// A string field that may be absent or null (both give nothing); another type is refused.
std::optional<std::string> optional_string(const nlohmann::json& object, std::string_view key);

}  // namespace quorvex::server
