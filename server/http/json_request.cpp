#include "http/json_request.hpp"

#include <algorithm>

namespace quorvex::server {

const char* const kBodyTooLarge = "请求内容过大";

std::size_t request_body_size(const httplib::Request& request) {
  std::size_t size = request.body.size();
  for (const auto& [name, part] : request.files)
    size += name.size() + part.filename.size() + part.content.size();
  return size;
}

void require_body_within(const httplib::Request& request, std::size_t max_bytes) {
  if (request_body_size(request) > max_bytes) throw BadRequest(kBodyTooLarge, 413);
}

nlohmann::json parse_json_object(const httplib::Request& request, std::size_t max_bytes,
                                 bool empty_is_object) {
  require_body_within(request, max_bytes);
  if (empty_is_object && request.body.find_first_not_of(" \t\r\n") == std::string::npos) {
    return nlohmann::json::object();
  }
  nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
  if (body.is_discarded()) throw BadRequest("请求格式错误：不是有效的 JSON");
  if (!body.is_object()) throw BadRequest("请求格式错误：需要一个 JSON 对象");
  return body;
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
