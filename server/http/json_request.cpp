/*
 * Turns a request body into a JSON object that its caller can rely on, throwing BadRequest for
 * whatever does not fit. The body is parsed first; the key check and the field reads then work on
 * the parsed object and keep no state. The status is 400 except for a wrong media type, which
 * gives 415.
 */
#include "http/json_request.hpp"

#include <algorithm>

#include "http/strict_json.hpp"

namespace quorvex::server {

const char* const kBodyTooLarge = "请求内容过大";

void require_media_type(const Request& request, std::string_view media_type) {
  if (request.media_type() != media_type) {
    throw BadRequest("请求格式错误：需要 " + std::string(media_type), 415);
  }
}

nlohmann::json parse_json_object(const Request& request, bool empty_is_object) {
  const bool empty = request.body.find_first_not_of(" \t\r\n") == std::string::npos;
  // Tested before the media type, so a request with no body, or only blanks, needs no Content-Type
  // when the caller allows it.
  if (empty_is_object && empty) return nlohmann::json::object();
  require_media_type(request, "application/json");
  const std::optional<nlohmann::json> body = parse_strict_json(request.body);
  if (!body) {
    // The second, more lenient parse only picks the message: text it accepts is valid JSON that
    // the strict rules turned down.
    if (nlohmann::json::accept(request.body)) {
      throw BadRequest("请求格式错误：JSON 中有重复的字段，或嵌套过深、元素过多");
    }
    throw BadRequest("请求格式错误：不是有效的 JSON");
  }
  if (!body->is_object()) throw BadRequest("请求格式错误：需要一个 JSON 对象");
  return *body;
}

void require_only_fields(const nlohmann::json& object,
                         std::initializer_list<std::string_view> allowed) {
  for (const auto& [key, value] : object.items()) {
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
      // The name is the caller's text: keep it short in the answer.
      const std::string shown = key.size() > 40 ? key.substr(0, 40) + "…" : key;
      throw BadRequest("请求包含未知字段：" + shown);
    }
  }
}

std::optional<std::string> optional_string(const nlohmann::json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) throw BadRequest("字段 " + std::string(key) + " 必须是字符串");
  return found->get<std::string>();
}

}  // namespace quorvex::server
