/*
 * Builds the JSON error bodies of the AI routes. The main work is in provider_error: it parses
 * what the provider sent, finds the object that describes the error, copies a few known fields,
 * then either replaces the message with a text from status_text or masks the API key in it.
 */
#include "proxy/proxy_errors.hpp"

#include "http/strict_json.hpp"

namespace quorvex::server {

using nlohmann::json;

namespace {

std::string without_key(std::string text, std::string_view api_key) {
  // An empty key would match at every position and the loop would never end.
  if (api_key.size() < 4) return text;
  for (std::size_t at = text.find(api_key); at != std::string::npos; at = text.find(api_key, at)) {
    text.replace(at, api_key.size(), "***");
  }
  return text;
}

std::string status_text(int status, std::string_view provider_name) {
  const std::string name(provider_name);
  switch (status) {
    case 401:
    case 403:
      return name + " 服务拒绝了服务器的密钥，请联系管理员检查配置。";
    case 402:
      return name + " 服务账户余额不足，请联系管理员。";
    case 429:
      return name + " 服务繁忙或请求过于频繁，请稍后再试。";
    default:
      return name + " 服务返回错误（HTTP " + std::to_string(status) + "）。";
  }
}

}  // namespace

std::string json_text(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void answer_error(Response& res, int status, std::string_view text) {
  res.status = status;
  res.set_content(json_text({{"error", text}}), "application/json; charset=utf-8");
}

json proxy_error(std::string_view text, std::string_view code) {
  return {{"message", text}, {"code", code}};
}

json provider_error(int upstream_status, std::string_view upstream_body,
                    std::string_view provider_name, std::string_view api_key) {
  // Only these fields travel on; anything else a provider adds stays here.
  json error = json::object();
  // A body that does not parse becomes null, which yields no fields, so the message comes from our
  // own texts below.
  const json parsed = parse_strict_json(upstream_body).value_or(json());
  const json* source = nullptr;
  if (parsed.is_object() && parsed.contains("error")) {
    if (parsed["error"].is_object()) source = &parsed["error"];
    // A bare string, as in {"error": "quota exceeded"}, becomes the message itself.
    if (parsed["error"].is_string()) error["message"] = parsed["error"];
  } else if (parsed.is_object()) {
    source = &parsed;  // DashScope's native shape: {"code", "message", "request_id"}
  }
  if (source != nullptr) {
    for (const char* field : {"message", "code", "type"}) {
      const auto it = source->find(field);
      // Objects, arrays and nulls are dropped. A numeric message is copied here but fails the
      // string test below and is replaced.
      if (it != source->end() && (it->is_string() || it->is_number())) error[field] = *it;
    }
  }

  // For these statuses even a usable provider message is replaced.
  const bool credential_problem =
      upstream_status == 401 || upstream_status == 402 || upstream_status == 403;
  const auto message = error.find("message");
  const bool has_message = message != error.end() && message->is_string() &&
                           !message->get_ref<const std::string&>().empty();
  if (credential_problem || !has_message) {
    // An error event inside a stream comes with status 0, which has no HTTP status worth naming,
    // so it gets the general sentence.
    error["message"] = upstream_status >= 300 ? status_text(upstream_status, provider_name)
                                              : std::string(provider_name) + " 服务报告了错误。";
  } else {
    error["message"] = without_key(message->get<std::string>(), api_key);
  }
  if (error.contains("code") && error["code"].is_string()) {
    error["code"] = without_key(error["code"].get<std::string>(), api_key);
  }
  // Left out for stream events, whose status 0 would mean nothing to the page.
  if (upstream_status >= 300) error["upstream_status"] = upstream_status;
  return error;
}

}  // namespace quorvex::server
