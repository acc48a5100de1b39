/*
 * Builds the transport's own answers from a bare status code: status_text() picks the wording,
 * error_answer() picks the format by path, and busy_answer() adds a retry hint to a 503.
 */
#include "http/error_answers.hpp"

#include "http/json_response.hpp"

namespace quorvex::server {

const char* status_text(int status) {
  switch (status) {
    case 400:
      return "请求格式错误";
    case 404:
      return "接口不存在";
    case 405:
      return "不支持的请求方法";
    case 413:
      return "请求内容过大";
    case 414:
      return "请求地址过长";
    case 415:
      return "不支持的请求内容类型";
    case 417:
      return "不支持的 Expect 请求头";
    case 429:
      return "请求过于频繁，请稍后再试";
    case 431:
      return "请求头过大";
    case 503:
      return "服务器繁忙，请稍后再试";
    default:
      // 502 gets the server-error text, 418 the general one.
      return status >= 500 ? "服务器内部错误，请稍后重试" : "请求失败";
  }
}

Response error_answer(std::string_view path, int status) {
  Response answer;
  const char* text = status_text(status);
  // The trailing slash counts: "/api/x" gets JSON, while "/api" alone gets plain text.
  if (path.starts_with("/api/")) {
    send_json(answer, status, {{"success", false}, {"error", text}, {"message", text}});
  } else {
    answer.status = status;
    answer.set_content(text, "text/plain; charset=utf-8");
  }
  return answer;
}

Response busy_answer(std::string_view path) {
  Response answer = error_answer(path, 503);
  answer.headers.set("Retry-After", "5");
  return answer;
}

}  // namespace quorvex::server
