// Reading a JSON request body into checked fields. Every problem becomes a
// BadRequest whose message is shown to the user as it stands.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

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

// The body's size; for multipart forms, which httplib hands over already split
// into parts, the size of all parts together.
std::size_t request_body_size(const httplib::Request& request);

// Throws BadRequest with status 413 when the body is longer than `max_bytes`.
void require_body_within(const httplib::Request& request, std::size_t max_bytes);

// The body as a JSON object; an empty body counts as {} when `empty_is_object`.
nlohmann::json parse_json_object(const httplib::Request& request, std::size_t max_bytes,
                                 bool empty_is_object = false);

// Refuses any key outside `allowed`.
void require_only_fields(const nlohmann::json& object,
                         std::initializer_list<std::string_view> allowed);

// A string field that may be absent or null (both give nothing); another type is refused.
std::optional<std::string> optional_string(const nlohmann::json& object, std::string_view key);

}  // namespace quorvex::server
