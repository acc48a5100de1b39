// The error answers of the AI routes and the texts the pages show for them.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "http/http_message.hpp"

namespace quorvex::server {

inline constexpr std::string_view kMembershipRequiredText =
    "您尚未开通会员，无法使用 AI 等功能。请先开通会员（10元/年）后再试。";
inline constexpr std::string_view kMissingTokenText = "未登录：请求缺少登录令牌，请先登录。";
inline constexpr std::string_view kInvalidTokenText = "您的登录已过期或无效，请重新登录。";

// Compact JSON text; bytes that are not UTF-8 are replaced rather than thrown on.
std::string json_text(const nlohmann::json& value);

// Answers `status` with the JSON body {"error": text}.
void answer_error(Response& res, int status, std::string_view text);

// The error object relayed to the page for a provider failure: the provider's
// own error (`upstream` as received, any shape) reduced to an object that always
// has a `message` (`upstream_status` 0: an error event inside a stream).
// Provider texts for rejected keys or payment problems are
// replaced by ours, and `api_key` never survives in a relayed text.
nlohmann::json provider_error(int upstream_status, std::string_view upstream_body,
                              std::string_view provider_name, std::string_view api_key);

// An error object of our own: {"message": text, "code": code}.
nlohmann::json proxy_error(std::string_view text, std::string_view code);

}  // namespace quorvex::server
